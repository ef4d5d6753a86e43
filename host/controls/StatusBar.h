#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>

class QTimer;

namespace host {

class StatusPanel : public QLabel {
public:
    StatusPanel(const QString &key, int widthTwips, QWidget *parent);
    QString key() const { return m_key; }
    int minimumPanelWidth() const { return m_width; }

private:
    QString m_key;
    int m_width;
};

// A bar docked to the bottom edge of its parent: it follows the parent's width and bottom edge,
// and nothing else moves with it. Its panels stand side by side at their widths, the first one
// taking whatever room is left; panels past the right edge are clipped.
class StatusBar : public QFrame {
public:
    StatusBar(QWidget *parent, int heightTwips);

    StatusPanel &addTextPanel(const QString &key, int widthTwips);
    // The current date in the system's short format, kept current by the bar itself.
    StatusPanel &addDatePanel(int widthTwips);

    // The panel with `key`; raises a run-time error when there is none.
    StatusPanel &Panels(const QString &key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void dock();
    void layoutPanels();
    void showDate();

    QList<StatusPanel *> m_panels;
    StatusPanel *m_datePanel = nullptr;
    QTimer *m_midnight = nullptr;
};

} // namespace host
