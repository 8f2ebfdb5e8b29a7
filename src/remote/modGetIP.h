#pragma once
#include <QString>

namespace modGetIP {
// The first IPv4 address of the local host name in dotted decimal, or "".
QString GetIPAddress();
}
