#include "remote/WebPorts.h"

#include <QTcpServer>

namespace remote {

QList<quint16> FreePorts(int count) {
    static const quint16 kPreferred[] = {8088, 8080, 8000, 8008, 8888, 8880, 10088, 18088, 28088, 38088};
    QList<quint16> ports;
    const auto tryPort = [&](quint16 port) {
        if (ports.size() >= count || ports.contains(port)) return;
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port)) ports.append(port);
    };
    for (quint16 port : kPreferred) tryPort(port);
    // All of those taken: whatever the system hands out.
    for (int i = 0; i < 2 * count && ports.size() < count; ++i) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, 0) && probe.serverPort() >= 1024) tryPort(probe.serverPort());
    }
    return ports;
}

}  // namespace remote
