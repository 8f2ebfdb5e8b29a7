#pragma once
// Runs a script in a browser page and waits for its value: an invalid QVariant
// when none came within `timeoutMs`. The value is kept apart from the caller's
// stack, so an answer that comes after the wait harms nothing.
#include <QString>
#include <QVariant>

class QWebEnginePage;

QVariant RunPageScript(QWebEnginePage* page, const QString& script, int timeoutMs);
