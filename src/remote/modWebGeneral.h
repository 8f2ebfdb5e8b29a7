#pragma once
// The Date header of the remote server's responses.
#include <QDateTime>
#include <QString>

namespace modWebGeneral {

// The current time in UTC as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
QString HttpDate();

// `utc` (a wall-clock value, its time spec ignored) as an HTTP date, with
// English names whatever the locale.
QString FormatHttpDate(const QDateTime& utc);

}  // namespace modWebGeneral
