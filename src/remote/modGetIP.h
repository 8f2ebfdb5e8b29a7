#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

namespace modGetIP {

// The address a phone on the local network can open: the first IPv4 address of
// an interface that is up, running (has a carrier) and not a loopback, that is
// not link-local (169.254.0.0/16); else the first IPv4 address the host name
// resolves to; else "".
QString GetIPAddress();

// This machine's name (gethostname), "" when it has none.
QByteArray HostName();

// One IPv4 address of a network interface, as the system lists them.
struct InterfaceAddress {
    QString address;  // dotted decimal
    bool up = false;
    bool running = false;  // up with a carrier
    bool loopback = false;
};
// The first address a phone can reach by the rule above, or "".
QString FirstReachable(const QList<InterfaceAddress>& addresses);

}  // namespace modGetIP
