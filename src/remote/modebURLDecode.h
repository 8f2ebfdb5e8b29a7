#pragma once
// Percent escapes and "+" of form data into bytes.
#include <QByteArray>
#include <QStringView>

namespace modebURLDecode {

// Decodes `text` into `bytes` and returns how many there are. "%" with two
// hexadecimal digits is one byte; with one digit, that digit's value; any other
// "%" stays "%"; "+" is a space; every other character gives its code in the
// Japanese ANSI code page when that is a single byte, and nothing otherwise.
// An empty text returns 0 and leaves `bytes` as it was.
int ebURLDecode(QStringView text, QByteArray& bytes);

}  // namespace modebURLDecode
