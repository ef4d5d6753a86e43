#include "StorageWait.h"

#include "RuntimeError.h"

#include <host/os/Names.h>
#include <host/os/Session.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace host {

namespace {

using namespace std::chrono_literals;

// How long the waiting thread looks for an answer before it sleeps.
constexpr auto Spin = 1000us;
// A call that ends within this is answered without the event loop being entered at all.
constexpr auto QuietWait = 50ms;
// When a call that is still going shows that it is.
constexpr auto ShowAfter = 500ms;

// Counts a wait among those that hold input back, until its window shows or it ends.
class HoldingInput {
public:
    explicit HoldingInput(int &count) : m_count(count) { ++m_count; }
    ~HoldingInput() { release(); }
    HoldingInput(const HoldingInput &) = delete;
    HoldingInput &operator=(const HoldingInput &) = delete;
    void release()
    {
        if (m_holding)
            --m_count;
        m_holding = false;
    }

private:
    int &m_count;
    bool m_holding = true;
};

} // namespace

void StorageWaits::noThread(const WaitTerms &terms)
{
    throw RuntimeError(err::OutOfMemory,
                       QStringLiteral("%1 \"%2\" could not start: the system has no thread to spare for it, most "
                                      "likely for lack of memory")
                           .arg(terms.doing, isolated(shownName(terms.path))));
}

bool StorageWaits::wait(CallCompletion &completion, StorageProgress &progress, const WaitTerms &terms)
{
    const auto started = std::chrono::steady_clock::now();
    if (completion.finishesWithin(Spin, QuietWait))
        return true;
    if (m_windowsGone) {
        // Storage holds the call, and this thread, the only one that reads the signals, sleeps
        // until it answers: the session's end can only end the process from here on.
        endSignalsEndAtOnce();
        completion.awaitFinish();
        return true;
    }
    const bool anytime = terms.givingUp == GivingUp::Anytime;
    WaitWindow window(m_title.isEmpty() ? QCoreApplication::applicationName() : m_title, terms, progress);
    const CallCompletion::WakeEvents wake(completion, window);
    HoldingInput holding(m_heldBack);
    // Its timeout is an event, which is all the wait needs: the loop below looks again after
    // every event it handles.
    QTimer showing;
    showing.setSingleShot(true);
    showing.start(std::chrono::duration_cast<std::chrono::milliseconds>(ShowAfter - (std::chrono::steady_clock::now() - started)));
    for (;;) {
        if (anytime && m_ended)
            throw ProgramEnded();
        // The user's Cancel is taken even where the call has ended since: what the user saw was
        // still waiting. Too late once a save is changing the file, which only it can finish:
        // Cancel goes then, as it does when the save commits first.
        if (window.cancelAsked()) {
            if (anytime || progress.giveUp())
                return false;
            window.refreshOffer();
        }
        if (completion.finished())
            return true;
        if (!showing.isActive() && !window.isShown())
            window.show();
        if (window.isShown())
            holding.release();
        // User input waits until there is a window to take it, which keeps it from every other
        // one. The session's end is no user input and is taken here, except during a call that
        // changes something: it is taken once that call is done.
        QEventLoop::ProcessEventsFlags flags =
            window.isShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        if (!anytime)
            flags |= QEventLoop::ExcludeSocketNotifiers;
        // Sleeps until an event comes: the call's end, the window's timer, the user's Cancel.
        QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace host
