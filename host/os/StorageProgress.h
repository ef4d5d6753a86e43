#pragma once

#include <QtGlobal>

#include <atomic>

namespace host {

// What a call to storage shares with the thread that waits for it: how far it has come, and
// whether it may still be given up.
//
// A call that changes something (a save) commits just before its first change; the waiting
// thread gives it up when the user asks. The two race, and exactly one wins: the state moves
// once, from Open to Committed or to GivenUp, by compare-exchange. A read never commits, so
// giving it up always wins, and it heeds givenUp() between its steps.
class StorageProgress {
public:
    enum class State { Open, Committed, GivenUp };

    // The call's side: true when it may change the file now, false when it was given up first.
    bool commit() { return settle(State::Committed); }
    // The waiting side: true when the call is given up, false when it committed first.
    bool giveUp() { return settle(State::GivenUp); }

    bool givenUp() const { return m_state.load() == State::GivenUp; }
    bool committed() const { return m_state.load() == State::Committed; }

    // The names a directory read has read so far, for the wait's window to show.
    std::atomic<qint64> names{0};

private:
    bool settle(State to)
    {
        State from = State::Open;
        return m_state.compare_exchange_strong(from, to) || from == to;
    }

    std::atomic<State> m_state{State::Open};
};

} // namespace host
