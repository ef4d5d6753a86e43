/*
 * Builds a status bar pinned to its parent's bottom edge, whose panels also speak to screen
 * readers. Each panel's textChanged makes the bar rebuild its own description from every panel's
 * name and description. Resize events of the parent re-dock the bar, and a date panel re-arms a
 * single-shot timer just past each midnight to show the new date.
 */
#include "StatusBar.h"
#include <host/runtime/Text.h>

#include <host/os/Names.h>
#include <host/runtime/RuntimeError.h>
#include "Twips.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace host {

StatusPanel::StatusPanel(const QString &key, int widthTwips, QWidget *parent)
    : QLabel(parent), m_key(key)
{
    setMinimumWidth(twips(widthTwips));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setIndent(3);
    setAccessibleDescription(QStringLiteral("empty"));
}

void StatusPanel::showText(const QString &text)
{
    // An unchanged text returns here, so nothing is announced again and the bar's description is
    // not rebuilt.
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    // An empty text is described as "empty" so a screen reader still has something to read; any
    // other text goes through shownName first.
    setAccessibleDescription(text.isEmpty() ? QStringLiteral("empty") : shownName(text));
    Q_EMIT textChanged();
}

StatusBar::StatusBar(QWidget *parent, int heightTwips)
    : QFrame(parent), m_strip(new QWidget(this)), m_layout(new QHBoxLayout(m_strip))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    // For example, 300 twips gives (300 + 7) / 15 = 20 pixels.
    setFixedHeight(twips(heightTwips));
    setFocusPolicy(Qt::TabFocus);
    // Watching the parent lets the bar follow its resizes; dock places it once now, before any
    // resize arrives.
    parent->installEventFilter(this);
    dock();
}

StatusPanel &StatusBar::addTextPanel(const QString &key, int widthTwips, const QString &name)
{
    // The first panel takes whatever room the others leave; the others keep their widths.
    auto *panel = new StatusPanel(key, widthTwips, m_strip);
    panel->setAccessibleName(name);
    if (!m_panels.isEmpty())
        panel->setFixedWidth(panel->minimumWidth());
    m_layout->addWidget(panel, m_panels.isEmpty() ? 1 : 0);
    m_panels.append(panel);
    connect(panel, &StatusPanel::textChanged, this, &StatusBar::describe);
    describe();
    return *panel;
}

StatusPanel &StatusBar::addDatePanel(int widthTwips)
{
    // An empty key keeps the date panel out of Panels, which skips empty keys.
    m_datePanel = &addTextPanel(QString(), widthTwips, QStringLiteral("Date"));
    m_midnight = new QTimer(this);
    m_midnight->setSingleShot(true);
    connect(m_midnight, &QTimer::timeout, this, &StatusBar::showDate);
    showDate();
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
    m_datePanel->showText(QLocale::system().toString(now.date(), QLocale::ShortFormat));
    const QDateTime nextMidnight(now.date().addDays(1), QTime(0, 0));
    // Fires half a second past midnight so the new date has surely begun, and never sooner than a
    // second: at 23:59:59.800 the wait is 200 + 500 = 700 ms, raised to 1000.
    m_midnight->start(std::max<qint64>(1000, now.msecsTo(nextMidnight) + 500));
}

void StatusBar::describe()
{
    QStringList parts;
    for (const StatusPanel *panel : std::as_const(m_panels)) {
        // A panel's text is a path or a date, never the bar's own words; "empty" is.
        const QString said = panel->accessibleDescription();
        parts.append(panel->accessibleName() + QStringLiteral(": ") + (panel->text().isEmpty() ? said : isolated(said)));
    }
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only the parent's resizes move the bar; other events pass on untouched.
    if (watched == parent() && event->type() == QEvent::Resize)
        dock();
    return QFrame::eventFilter(watched, event);
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_strip->setGeometry(rect()); // widened to the panels' widths when the bar is narrower
}

void StatusBar::dock()
{
    const QWidget *area = parentWidget();
    // Spans the parent's full width at its bottom, keeping the bar's fixed height.
    setGeometry(0, area->height() - height(), area->width(), height());
}

} // namespace host
