#pragma once
#include <QList>

namespace remote {

// The easy-to-type ports offered first.
inline constexpr quint16 kPreferredPorts[] = {8088, 8080, 8000, 8008, 8888, 8880, 10088, 18088, 28088, 38088};

// Up to `count` port numbers of 1024 and up that can be listened on right now,
// the preferred ones first, then whatever the system hands out.
QList<quint16> FreePorts(int count);

}  // namespace remote
