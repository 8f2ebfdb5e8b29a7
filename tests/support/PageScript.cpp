#include "support/PageScript.h"

#include <QDebug>
#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <optional>

QVariant RunPageScript(QWebEnginePage* page, const QString& script, int timeoutMs) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs))
        qWarning() << "script did not finish:" << script;
    return result->value_or(QVariant());
}
