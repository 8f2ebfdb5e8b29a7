#pragma once
#include <QList>

namespace remote {

// Up to `count` port numbers of 1024 and up that can be listened on right now,
// the easy-to-type ones first.
QList<quint16> FreePorts(int count);

}  // namespace remote
