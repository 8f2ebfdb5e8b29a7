#pragma once
// The two ways the program waits: letting pending events run, and a pause
// that processes nothing.
#include <QCoreApplication>
#include <QThread>
#include <functional>

inline void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline void SleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Where a round of a wait pauses: after letting the events run, or before.
enum class PauseIn { EachRoundEnd, EachRoundStart };

// `rounds` times: let pending events run and pause `ms`. `stop`, when given, is
// asked after every round and ends the wait early; false then.
inline bool WaitWithEvents(int rounds, int ms, PauseIn pause = PauseIn::EachRoundEnd,
                           const std::function<bool()>& stop = {}) {
    for (int i = 0; i < rounds; ++i) {
        if (pause == PauseIn::EachRoundStart) SleepMs(ms);
        DoEvents();
        if (pause == PauseIn::EachRoundEnd) SleepMs(ms);
        if (stop && stop()) return false;
    }
    return true;
}
