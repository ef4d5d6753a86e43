#include "StorageWait.h"

#include "Text.h"

#include <host/os/Names.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressDialog>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>

namespace host {

namespace {

using namespace std::chrono_literals;

// A call that ends within this is answered without the event loop being entered at all.
constexpr auto QuietWait = 50ms;
// How long the waiting thread looks for an answer before it sleeps.
constexpr auto Spin = 1ms;
// How often the waiting thread looks at the call while it lets the windows paint.
constexpr auto Poll = 10ms;
// When a call that is still going shows that it is.
constexpr qint64 ShowAfterMs = 500;
// How wide a path may be in the window before its middle gives way to "…".
constexpr int PathWidth = 420;

std::atomic<int> endings{0};
bool windowsGone = false; // the window's thread's own
int inputHeldBack = 0;    // the window's thread's own: waits that have no window up yet

// A wait holds the user's input back from its start until its window is up or it ends.
class InputHeldBack {
public:
    InputHeldBack() { ++inputHeldBack; }
    ~InputHeldBack() { end(); }
    InputHeldBack(const InputHeldBack &) = delete;
    InputHeldBack &operator=(const InputHeldBack &) = delete;
    void end()
    {
        if (m_holding)
            --inputHeldBack;
        m_holding = false;
    }

private:
    bool m_holding = true;
};

QString &waitTitle()
{
    static QString title;
    return title;
}

bool finishedNow(wait_detail::Shared &shared)
{
    const std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.done;
}

bool finishedWithin(wait_detail::Shared &shared, std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(shared.mutex);
    return shared.finished.wait_for(lock, time, [&] { return shared.done; });
}

// A window closed while a call waits would run Exit inside the event that made the call. Until
// the progress window, which is modal, refuses it as every modal window does, a close is
// refused here; the progress window itself may be closed, which cancels.
class CloseRefuser : public QObject {
public:
    explicit CloseRefuser(const QWidget *const *allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    ~CloseRefuser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Close || watched == *m_allowed || !watched->isWidgetType())
            return false;
        event->ignore();
        return true;
    }

private:
    const QWidget *const *m_allowed;
};

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The path as the window shows it: its middle elided where it is long, and set apart as a
// directional isolate, so that a name's own direction controls never turn the words around it.
QString shownPath(const QString &path, const QFontMetrics &metrics)
{
    return isolated(metrics.elidedText(shownName(path), Qt::ElideMiddle, PathWidth));
}

QString progressText(const WaitText &text, const QFontMetrics &metrics, qint64 names)
{
    QString said = QStringLiteral("%1 \"%2\"").arg(text.doing, shownPath(text.path, metrics));
    if (text.countsNames)
        said += QStringLiteral("\n%1 names read so far").arg(names);
    return said;
}

} // namespace

namespace wait_detail {

namespace {

// Threads kept waiting for calls, so that a call costs a hand-over instead of a thread's start,
// which on a busy machine cost more than the read of a small file. A call that storage holds
// keeps its thread; the next call then starts another. Never destroyed: threads still wait on it
// while the process ends.
class Threads {
public:
    // False where no thread can be had.
    bool run(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
        if (m_idle > 0) {
            --m_idle; // this one is spoken for, whichever of them takes it
            m_ready.notify_one();
            return true;
        }
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error &) {
            m_work.pop_back();
            return false;
        }
        return true;
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_work.empty(); });
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            work();
            work = nullptr; // what it held goes before the thread waits again
            lock.lock();
            ++m_idle;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_work;
    int m_idle = 0;
};

} // namespace

bool startThread(std::function<void()> run)
{
    static Threads *const threads = new Threads;
    return threads->run(std::move(run));
}

void markDone(Shared &shared)
{
    shared.done = true;
    shared.finished.notify_all();
}

bool waitUntilDone(Shared &shared, const WaitText &text)
{
    const int endingsBefore = endings.load();
    QElapsedTimer clock;
    clock.start();
    // Most calls end within a millisecond; this thread looks for the answer until then rather
    // than sleep, as waking a sleeping thread costs a virtual machine's processor about as long.
    for (const auto spinUntil = std::chrono::steady_clock::now() + Spin; std::chrono::steady_clock::now() < spinUntil;) {
        if (finishedNow(shared))
            return true;
        std::this_thread::yield();
    }
    if (finishedWithin(shared, QuietWait))
        return true;
    if (windowsGone) {
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.finished.wait(lock, [&] { return shared.done; });
        return true;
    }
    InputHeldBack heldBack;
    std::optional<QProgressDialog> dialog;
    const QWidget *dialogWidget = nullptr;
    const CloseRefuser refuser(&dialogWidget);
    std::optional<BusyCursor> busy;
    QLabel *label = nullptr;
    qint64 shownCount = -1;
    const bool readOnly = text.givingUp == GivingUp::Anytime;
    // Whether Cancel is (still) offered: a save stops offering it once it changes the file.
    const auto mayGiveUp = [&] {
        return readOnly || (text.givingUp == GivingUp::BeforeItCommits && !shared.progress.committed.load());
    };
    bool offered = false;
    for (;;) {
        // User input waits until there is a modal window to take it; the modal window keeps
        // it from every other one. The session's end is no user input and is taken here,
        // except during a call that changes something: it is taken once that call is done.
        QEventLoop::ProcessEventsFlags flags = dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        if (!readOnly)
            flags |= QEventLoop::ExcludeSocketNotifiers;
        QCoreApplication::processEvents(flags);
        if (readOnly && endings.load() != endingsBefore)
            throw ProgramEnded();
        // Too late once the call is changing the file, which only it can finish: Cancel goes
        // below, as it does when the call commits first.
        if (dialog && offered && dialog->wasCanceled() && (readOnly || shared.progress.giveUp()))
            return false;
        if (finishedWithin(shared, Poll))
            return true;
        if (dialog && offered && !mayGiveUp()) {
            offered = false;
            dialog->setCancelButton(nullptr);
        }
        if (!dialog && clock.elapsed() >= ShowAfterMs) {
            busy.emplace();
            dialog.emplace();
            dialog->setObjectName(QStringLiteral("storageWait"));
            dialog->setWindowTitle(waitTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : waitTitle());
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            dialog->setRange(0, 0);
            dialog->setMinimumDuration(0);
            // Names and paths are shown as they are, never as markup.
            label = new QLabel(&*dialog);
            label->setTextFormat(Qt::PlainText);
            dialog->setLabel(label);
            offered = mayGiveUp();
            if (offered)
                dialog->setCancelButtonText(QStringLiteral("Cancel"));
            else
                dialog->setCancelButton(nullptr);
            dialogWidget = &*dialog;
            heldBack.end();
        }
        if (label) {
            const qint64 count = shared.progress.names.load(std::memory_order_relaxed);
            if (count != shownCount) {
                shownCount = count;
                // Through the dialog, which grows to hold the whole text.
                dialog->setLabelText(progressText(text, label->fontMetrics(), count));
            }
            if (!dialog->isVisible())
                dialog->show();
        }
    }
}

} // namespace wait_detail

void setWaitTitle(const QString &title)
{
    waitTitle() = title;
}

void waitWithoutWindows()
{
    windowsGone = true;
}

void endEveryWait()
{
    endings.fetch_add(1);
}

bool inputWaits()
{
    return inputHeldBack > 0;
}

} // namespace host
