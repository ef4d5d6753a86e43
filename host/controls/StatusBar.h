#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>

class QHBoxLayout;
class QTimer;

namespace host {

// A screen reader finds a panel by its accessible name (what it shows) and reads its text as
// the description, which changes with the text and is announced as it does.
class StatusPanel : public QLabel {
    Q_OBJECT

public:
    // At least `widthTwips` wide.
    StatusPanel(const QString &key, int widthTwips, QWidget *parent);
    QString key() const { return m_key; }
    // Shows `text` and makes it the description a screen reader reads. Named apart from
    // QLabel's non-virtual setText, which changes the text alone.
    void showText(const QString &text);

Q_SIGNALS:
    void textChanged();

private:
    QString m_key;
};

// A bar docked to the bottom edge of its parent: it follows the parent's width and bottom edge,
// and nothing else moves with it. Its panels stand side by side at their widths, the first one
// taking whatever room is left; panels past the right edge are clipped. The bar takes the
// focus, so its accessible description reads out every panel, each after its name.
class StatusBar : public QFrame {
    Q_OBJECT

public:
    StatusBar(QWidget *parent, int heightTwips);

    // `name` says what the panel shows.
    StatusPanel &addTextPanel(const QString &key, int widthTwips, const QString &name = QString());
    // The current date in the system's short format, kept current by the bar itself.
    StatusPanel &addDatePanel(int widthTwips);

    // The panel with `key`; raises a run-time error when there is none.
    StatusPanel &Panels(const QString &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void dock();
    void showDate();
    void describe();

    // The panels stand in a strip of their own, laid out from the left; the strip is never
    // narrower than the panels, so that the bar clips them at its right edge instead of
    // squeezing them.
    QWidget *m_strip;
    QHBoxLayout *m_layout;
    QList<StatusPanel *> m_panels;
    StatusPanel *m_datePanel = nullptr;
    QTimer *m_midnight = nullptr;
};

} // namespace host
