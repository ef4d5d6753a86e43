#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

namespace host {

// A window whose controls sit at fixed places in its client area, below the menu bar if it has
// one. Load runs once, when the form's one instance is first used (see DefaultInstance).
class Form : public QMainWindow {
public:
    Form(const QString &caption, int clientWidthTwips, int clientHeightTwips);

    // The area that control positions are relative to.
    QWidget *client() const { return m_client; }

    // Places the client area's top-left corner on the screen.
    void moveClientTo(int leftTwips, int topTwips);

    // Modeless, without an owner; returns at once.
    void Show();
    void Hide();

    virtual void Form_Load() {}

protected:
    // Keeps the client area at its size when a menu bar is added after construction.
    void fitToClient();

private:
    QWidget *m_client;
    QSize m_clientSize;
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
