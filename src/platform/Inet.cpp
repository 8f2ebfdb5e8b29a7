#include "platform/Inet.h"

#include <QNetworkCookieJar>

// Placeholder until the transfer layer lands: every transfer ends at once empty.
namespace platform {
struct Inet::Impl {};
Inet::Inet(QObject* parent) : QObject(parent), d(nullptr) {}
Inet::~Inet() = default;
void Inet::Execute(const QString&, const QString&, const QString&, const QString&) {}
bool Inet::StillExecuting() const { return false; }
QString Inet::GetChunk(int) { return {}; }
void Inet::Cancel() {}
void Inet::setRequestTimeout(int) {}
QNetworkCookieJar* Inet::SharedCookieJar() {
    static QNetworkCookieJar jar;
    return &jar;
}
}  // namespace platform
