#include "remote/modGetIP.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace modGetIP {
namespace {

QList<InterfaceAddress> SystemAddresses() {
    QList<InterfaceAddress> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        list.append({QString::fromLatin1(text), (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_RUNNING) != 0,
                     (a->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(all);
    return list;
}

// The first IPv4 address of the local host name.
QString HostNameAddress() {
    const QByteArray name = HostName();
    if (name.isEmpty()) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    QString result;
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) result = QString::fromLatin1(text);
    freeaddrinfo(found);
    return result;
}

}  // namespace

QByteArray HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return QByteArray(name);
}

QString FirstReachable(const QList<InterfaceAddress>& addresses) {
    // A link-local address is what an interface takes when no network gave it
    // one: nothing on the LAN answers there.
    for (const InterfaceAddress& a : addresses)
        if (a.up && a.running && !a.loopback && !a.address.isEmpty() &&
            !a.address.startsWith(QLatin1String("169.254.")))
            return a.address;
    return {};
}

QString GetIPAddress() {
    // The host name of a stock Debian machine resolves to 127.0.1.1, which no
    // phone can reach; an interface's own address comes first.
    if (QString address = FirstReachable(SystemAddresses()); !address.isEmpty()) return address;
    return HostNameAddress();
}

}  // namespace modGetIP
