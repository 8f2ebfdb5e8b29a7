#include "remote/modGetIP.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace modGetIP {

QString GetIPAddress() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    QString result;
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) result = QString::fromLatin1(text);
    freeaddrinfo(found);
    return result;
}

}  // namespace modGetIP
