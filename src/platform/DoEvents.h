#pragma once
// The two ways the program waits: letting pending events run, and a pause
// that processes nothing.
#include <QCoreApplication>
#include <QThread>

inline void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

inline void SleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}
