#include "StatusBar.h"

#include <host/runtime/RuntimeError.h>
#include "Twips.h"

#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QTimer>

#include <algorithm>

namespace host {

StatusPanel::StatusPanel(const QString &key, int widthTwips, QWidget *parent)
    : QLabel(parent), m_key(key), m_width(twips(widthTwips))
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setIndent(3);
}

StatusBar::StatusBar(QWidget *parent, int heightTwips) : QFrame(parent)
{
    setFixedHeight(twips(heightTwips));
    setFocusPolicy(Qt::TabFocus);
    parent->installEventFilter(this);
    dock();
}

StatusPanel &StatusBar::addTextPanel(const QString &key, int widthTwips)
{
    m_panels.append(new StatusPanel(key, widthTwips, this));
    layoutPanels();
    return *m_panels.last();
}

StatusPanel &StatusBar::addDatePanel(int widthTwips)
{
    m_datePanel = new StatusPanel(QString(), widthTwips, this);
    m_panels.append(m_datePanel);
    m_midnight = new QTimer(this);
    m_midnight->setSingleShot(true);
    connect(m_midnight, &QTimer::timeout, this, &StatusBar::showDate);
    showDate();
    layoutPanels();
    return *m_datePanel;
}

StatusPanel &StatusBar::Panels(const QString &key) const
{
    for (StatusPanel *panel : m_panels)
        if (!key.isEmpty() && panel->key() == key)
            return *panel;
    throw RuntimeError(err::InvalidCall, QStringLiteral("The status bar has no panel \"%1\"").arg(key));
}

void StatusBar::showDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_datePanel->setText(QLocale::system().toString(now.date(), QLocale::ShortFormat));
    const QDateTime nextMidnight(now.date().addDays(1), QTime(0, 0));
    m_midnight->start(std::max<qint64>(1000, now.msecsTo(nextMidnight) + 500));
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        dock();
    return QFrame::eventFilter(watched, event);
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutPanels();
}

void StatusBar::dock()
{
    const QWidget *area = parentWidget();
    setGeometry(0, area->height() - height(), area->width(), height());
}

void StatusBar::layoutPanels()
{
    int fixed = 0;
    for (qsizetype i = 1; i < m_panels.size(); ++i)
        fixed += m_panels[i]->minimumPanelWidth();
    int x = 0;
    for (qsizetype i = 0; i < m_panels.size(); ++i) {
        StatusPanel *panel = m_panels[i];
        const int w = i == 0 ? std::max(panel->minimumPanelWidth(), width() - fixed)
                             : panel->minimumPanelWidth();
        panel->setGeometry(x, 0, w, height());
        x += w;
    }
}

} // namespace host
