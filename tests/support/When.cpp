/*
 * Polls from a timer that stops before the action runs, so events processed inside the action
 * cannot start it again.
 */
#include "support/When.h"

#include <QTimer>

void When(std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, condition, action] {
        if (!condition()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(20);
}
