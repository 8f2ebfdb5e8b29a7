#pragma once
// Counts a song start or a random-play run as under way for as long as the
// call lasts, whichever way it ends. Both wait with events running, so other
// handlers (the idle watchdog, a hit choice, the end of a song) meet them
// half-way through and must know.
class RunCount {
public:
    explicit RunCount(int& running) : m_running(running) { ++m_running; }
    ~RunCount() { --m_running; }
    RunCount(const RunCount&) = delete;
    RunCount& operator=(const RunCount&) = delete;

private:
    int& m_running;
};
