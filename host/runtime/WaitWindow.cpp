#include "WaitWindow.h"

#include <host/os/Names.h>
#include <host/os/StorageProgress.h>

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace host {

namespace {

// How wide a path may be in the window before its middle gives way to "…".
constexpr int PathWidth = 420;
// How often a directory's count of names read is shown anew.
constexpr int CountEveryMs = 200;

QString waitText(const WaitTerms &terms, const QFontMetrics &metrics, qint64 names)
{
    const QString path = isolated(metrics.elidedText(shownName(terms.path), Qt::ElideMiddle, PathWidth));
    QString said = QStringLiteral("%1 \"%2\"").arg(terms.doing, path);
    if (terms.countsNames)
        said += QStringLiteral("\n%1 names read so far").arg(names);
    return said;
}

// Qt's raster painting fills a large area (the wait's busy bar among them) on the threads of
// Qt's shared pool and waits for them; where a thread cannot be started then (memory short),
// the fill waits for ever, the window's thread with it, and no signal is read again. So the
// pool's threads are started now, while there is room, and kept: a later fill never starts one.
// Two are as many as the launcher's small windows gain from.
constexpr int PaintingThreads = 2;

void keepPaintingThreads()
{
    QThreadPool &pool = *QThreadPool::globalInstance();
    pool.setMaxThreadCount(std::min(pool.maxThreadCount(), PaintingThreads));
    pool.setExpiryTimeout(-1);
    const int threads = pool.maxThreadCount();
    // Each task holds its thread until all have one. A thread that cannot start leaves its
    // task to run whenever one does, after this has returned: the semaphores outlive it.
    const auto started = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i)
        pool.start([started, go] {
            started->release();
            go->acquire();
        });
    started->tryAcquire(threads, 2000);
    go->release(threads);
}

bool mayGiveUp(const WaitTerms &terms, const StorageProgress &progress)
{
    return terms.givingUp == GivingUp::Anytime
        || (terms.givingUp == GivingUp::BeforeItCommits && !progress.committed());
}

} // namespace

void prepareWaitWindows()
{
    static bool prepared = false;
    if (prepared || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    prepared = true;
    keepPaintingThreads();
    // A platform cursor is made the first time it is set on a native window, and kept for
    // every later use of its shape: so for each screen, on a window never shown.
    for (QScreen *screen : QGuiApplication::screens()) {
        QWindow window(screen);
        window.create();
        window.setCursor(Qt::BusyCursor);
        // The first object that no built-in factory describes (a dialog, a window) has Qt list
        // its accessibility plugins; the wait's window is a dialog.
        QAccessible::queryAccessibleInterface(&window);
    }
}

WaitWindow::WaitWindow(const QString &title, const WaitTerms &terms, const StorageProgress &progress)
    : m_title(title), m_terms(terms), m_progress(progress)
{
    qApp->installEventFilter(this);
}

WaitWindow::~WaitWindow()
{
    qApp->removeEventFilter(this);
    if (m_dialog)
        QApplication::restoreOverrideCursor();
}

bool WaitWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only this window may be closed, which asks to give the call up.
    if (event->type() != QEvent::Close || !watched->isWidgetType() || watched == m_dialog.get())
        return false;
    event->ignore();
    return true;
}

void WaitWindow::show()
{
    if (m_dialog)
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_dialog = std::make_unique<QProgressDialog>();
    QProgressDialog &dialog = *m_dialog;
    dialog.setObjectName(QStringLiteral("storageWait"));
    dialog.setWindowTitle(m_title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setRange(0, 0);
    dialog.setMinimumDuration(0);
    // Names and paths are shown as they are, never as markup.
    auto *label = new QLabel(&dialog);
    label->setTextFormat(Qt::PlainText);
    dialog.setLabel(label);
    m_offered = mayGiveUp(m_terms, m_progress);
    if (m_offered)
        dialog.setCancelButtonText(QStringLiteral("Cancel"));
    else
        dialog.setCancelButton(nullptr);
    connect(&dialog, &QProgressDialog::canceled, this, &WaitWindow::userCancelled);
    if (m_terms.countsNames) {
        auto *counter = new QTimer(&dialog);
        connect(counter, &QTimer::timeout, this, &WaitWindow::showCount);
        counter->start(CountEveryMs);
    }
    showCount();
    dialog.show();
}

void WaitWindow::showCount()
{
    const qint64 count = m_progress.names.load(std::memory_order_relaxed);
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    // Through the dialog, which grows to hold the whole text.
    m_dialog->setLabelText(waitText(m_terms, m_dialog->fontMetrics(), count));
}

bool WaitWindow::cancelAsked() const
{
    return m_dialog && m_offered && m_dialog->wasCanceled();
}

void WaitWindow::refreshOffer()
{
    if (m_dialog && m_offered && !mayGiveUp(m_terms, m_progress)) {
        m_offered = false;
        m_dialog->setCancelButton(nullptr);
        // A Cancel that came too late hid the window with it; the save still goes on.
        m_dialog->show();
    }
}

} // namespace host
