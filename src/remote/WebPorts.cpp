/*
 * Probes ports by actually listening on them, so a number counts as free only if the listen
 * succeeds.
 */
#include "remote/WebPorts.h"

#include <QTcpServer>

namespace remote {

QList<quint16> FreePorts(int count) {
    QList<quint16> ports;
    for (quint16 port : kPreferredPorts) {
        if (ports.size() >= count) break;
        // Destroyed each pass, which releases the port again.
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port)) ports.append(port);
    }
    // All of those taken: whatever the system hands out.
    for (int i = 0; i < 2 * count && ports.size() < count; ++i) {
        // The bounded number of tries leaves spares for repeats.
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, 0) && probe.serverPort() >= 1024 && !ports.contains(probe.serverPort()))
            ports.append(probe.serverPort());
    }
    return ports;
}

}  // namespace remote
