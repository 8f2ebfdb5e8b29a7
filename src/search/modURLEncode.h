#pragma once
// Encoding of the search text for the service's search request.
#include <QByteArrayView>
#include <QString>

namespace modURLEncode {
// The text's CP932 bytes, a double-byte character (a byte of 0x80 or more and
// the byte after it) as "%XX%XX", "&", "+", "#", "%", "=" and "?" as "%XX", a
// space as "+", every other byte unchanged.
QString URLEncode(const QString& text);
// The same rule over bytes that are already CP932.
QString URLEncodeBytes(QByteArrayView bytes);
}  // namespace modURLEncode
using modURLEncode::URLEncode;
