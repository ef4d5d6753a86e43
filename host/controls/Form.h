#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

namespace host {

class Trace;

// A window whose controls sit at fixed places in its client area, below the menu bar if it has
// one. Load runs once, when the form's one instance is first used (see DefaultInstance).
// A window starts with the focus on the first control of its focus order that can take it,
// and a window shown again gives the focus back to the control that had it when it was hidden.
// Shown the first time, a window that does not fit where it was put moves onto its screen.
class Form : public QMainWindow {
    Q_OBJECT

public:
    // `trace`, when there is one, records Show and Hide under the window's object name.
    Form(const QString &caption, int clientWidthTwips, int clientHeightTwips, Trace *trace = nullptr);

    // The area that control positions are relative to.
    QWidget *client() const { return m_client; }

    // Places the client area's top-left corner on the screen.
    void moveClientTo(int leftTwips, int topTwips);

    // The design's own Show and Hide, not QWidget's show() and hide(): Show also raises and
    // activates the window, and both are recorded in the trace. Show is modeless, without an
    // owner, and returns at once; Hide keeps the window loaded.
    void Show();
    void Hide();

    virtual void Form_Load() {}

protected:
    // Keeps the client area at its size when a menu bar is added after construction.
    void fitToClient();
    // Chains the controls' focus in this order; the first that can take the focus gets it
    // when the window is first shown.
    void setFocusOrder(const QList<QWidget *> &order);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void keepOnScreen();

    QWidget *m_client;
    QSize m_clientSize;
    Trace *m_trace;
    QList<QPointer<QWidget>> m_focusOrder;
    QPointer<QWidget> m_focusWhenHidden;
    bool m_placed = false;
};

// The one instance of a form, created at its first use with its Load run inside that use.
// The instance is reachable again while Load runs, as Load may use its own controls.
template <class F>
class DefaultInstance {
public:
    explicit DefaultInstance(std::function<std::unique_ptr<F>()> make) : m_make(std::move(make)) {}

    F &operator()()
    {
        if (!m_form) {
            m_form = m_make();
            m_form->Form_Load();
        }
        return *m_form;
    }

    bool exists() const { return m_form != nullptr; }

private:
    std::function<std::unique_ptr<F>()> m_make;
    std::unique_ptr<F> m_form;
};

} // namespace host
