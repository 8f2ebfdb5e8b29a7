#pragma once
#include <QList>
#include <QString>

namespace modGetIP {

// The address a phone on the local network can open: the first IPv4 address of
// an interface that is up and not a loopback; else the first IPv4 address the
// host name resolves to; else "".
QString GetIPAddress();

// One IPv4 address of a network interface, as the system lists them.
struct InterfaceAddress {
    QString address;  // dotted decimal
    bool up = false;
    bool loopback = false;
};
// The first address of an up, non-loopback interface, or "".
QString FirstReachable(const QList<InterfaceAddress>& addresses);

}  // namespace modGetIP
