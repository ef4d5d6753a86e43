#include "BackgroundRead.h"

#include "DirectoryListing.h"

#include <host/os/ErrorNumbers.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProgressDialog>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace host {

namespace {

using namespace std::chrono_literals;

// A read that ends within this is answered without the event loop being entered at all, as
// almost every read of a local disk is.
constexpr auto QuietWait = 50ms;
// How often the waiting thread looks at the read while it lets the windows paint.
constexpr auto Poll = 10ms;
// When a read that is still going shows that it is.
constexpr qint64 ShowAfterMs = 500;

} // namespace

// What the reading thread and the waiting one share. The reading thread holds it as long as
// it runs, so a read given up still has somewhere to put its answer.
struct ReadJob {
    ReadJob(const QString &where, bool sortAll) : path(where), sortFiles(sortAll) {}

    const QString path;
    const bool sortFiles;
    ReadProgress progress;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result<DirectoryEntries> read;
    QList<quint32> sortedFiles; // every file's place, in order, where sortFiles asks for it
};

namespace {

void runJob(const std::shared_ptr<ReadJob> &job)
{
    Result<DirectoryEntries> read = readDirectly(job->path, &job->progress);
    QList<quint32> sorted;
    if (read && job->sortFiles)
        sorted = placesByName(read->files);
    const std::lock_guard<std::mutex> lock(job->mutex);
    job->read = std::move(read);
    job->sortedFiles = std::move(sorted);
    job->done = true;
    job->finished.notify_all();
}

bool waitFor(ReadJob &job, std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(job.mutex);
    return job.finished.wait_for(lock, time, [&] { return job.done; });
}

// A window closed while the read waits would run Exit inside the event that asked for the
// read. Until the progress window, which is modal, refuses it as every modal window does,
// a close is refused here; the progress window itself may be closed, which cancels.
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

QString progressText(const QString &path, qint64 names)
{
    return QStringLiteral("Reading \"%1\"\n%2 names read so far").arg(shownName(path)).arg(names);
}

// Lets the windows paint until the read has ended (true) or the user has given it up (false).
bool waitShowingProgress(ReadJob &job, const QElapsedTimer &clock)
{
    std::optional<QProgressDialog> dialog;
    const QWidget *dialogWidget = nullptr;
    const CloseRefuser refuser(&dialogWidget);
    std::optional<BusyCursor> busy;
    QLabel *label = nullptr;
    qint64 shownCount = -1;
    for (;;) {
        // User input waits until there is a modal window to take it; the modal window keeps
        // it from every other one.
        QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents
                                               : QEventLoop::ExcludeUserInputEvents);
        if (dialog && dialog->wasCanceled())
            return false;
        if (waitFor(job, Poll))
            return true;
        if (!dialog && clock.elapsed() >= ShowAfterMs) {
            busy.emplace();
            dialog.emplace();
            dialog->setObjectName(QStringLiteral("directoryReadProgress"));
            dialog->setWindowTitle(QGuiApplication::applicationDisplayName());
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setAutoReset(false);
            dialog->setAutoClose(false);
            dialog->setRange(0, 0);
            dialog->setMinimumDuration(0);
            // Names and paths are shown as they are, never as markup.
            label = new QLabel(&*dialog);
            label->setTextFormat(Qt::PlainText);
            dialog->setLabel(label);
            dialog->setCancelButtonText(QStringLiteral("Cancel"));
            dialogWidget = &*dialog;
            dialog->show();
        }
        if (label) {
            const qint64 count = job.progress.names.load(std::memory_order_relaxed);
            if (count != shownCount) {
                shownCount = count;
                label->setText(progressText(job.path, count));
            }
        }
    }
}

} // namespace

Result<DirectoryEntries> readDirectly(const QString &path, ReadProgress *progress)
{
    Result<DirectoryEntries> read = readDirectory(path, progress);
    if (read)
        sortByName(read->directories);
    return read;
}

namespace {

// Starts a read on a thread of its own; none where no thread can be had.
std::shared_ptr<ReadJob> startJob(const QString &path, bool sortFiles = false)
{
    const auto job = std::make_shared<ReadJob>(path, sortFiles);
    try {
        std::thread(runJob, job).detach();
    } catch (const std::system_error &) {
        return nullptr;
    }
    return job;
}

Result<DirectoryEntries> waitForJob(ReadJob &job)
{
    QElapsedTimer clock;
    clock.start();
    if (!waitFor(job, QuietWait) && !waitShowingProgress(job, clock)) {
        job.progress.cancelled = true; // a read still going stops at its next name
        return Failure{err::DeviceUnavailable, QStringLiteral("the read was cancelled")};
    }
    const std::lock_guard<std::mutex> lock(job.mutex);
    return std::move(job.read);
}

} // namespace

Result<DirectoryEntries> readInBackground(const QString &path)
{
    const std::shared_ptr<ReadJob> job = startJob(path);
    // No thread to be had: the read is made here, as it was before there were threads.
    return job ? waitForJob(*job) : readDirectly(path);
}

PendingRead::PendingRead(const QString &path) : m_job(startJob(path, true)), m_path(path) {}

PendingRead::~PendingRead()
{
    if (m_job)
        m_job->progress.cancelled = true; // nothing waits for it any more
}

const QString &PendingRead::path() const
{
    return m_path;
}

Result<DirectoryEntries> PendingRead::wait(QList<quint32> *sorted)
{
    Result<DirectoryEntries> read = m_job ? waitForJob(*m_job) : readDirectly(m_path);
    if (!read)
        return read;
    if (m_job) {
        const std::lock_guard<std::mutex> lock(m_job->mutex);
        *sorted = std::move(m_job->sortedFiles);
    } else {
        *sorted = placesByName(read->files);
    }
    return read;
}

} // namespace host
