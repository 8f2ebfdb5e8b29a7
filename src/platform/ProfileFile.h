#pragma once
// The INI ("private profile") format with the rules of the Windows profile
// functions, on the bytes of a file in CP932. No file is touched here: callers
// read the bytes, ask for a value or for the new bytes after a write, and
// store them themselves.
//
// Reading:
//  - Lines end in LF or CR LF. A line whose first non-blank character is "["
//    and which has a "]" opens a section; its name is what lies between the
//    "[" and the last "]", without surrounding blanks.
//  - Other lines with a "=" are key lines: the key is the text before the
//    first "=", the value the text after it, both without surrounding blanks.
//    Lines starting with ";" are comments.
//  - Section and key names are matched without regard to case (full-width
//    letters included); only the first matching section and, in it, the first
//    matching key count.
//  - The value loses one pair of enclosing double quotes, ends at a NUL byte,
//    and is cut to at most 1023 bytes without splitting a double-byte
//    character (the profile functions read into a 1024-byte buffer).
//
// Writing:
//  - An existing key keeps its line and its spelling; only the value after
//    its "=" is replaced (the blanks before the old value stay, unless the new
//    value starts with blanks), so writing the same value again changes
//    nothing. A missing key goes on a new line after the last
//    non-blank line of its section; a missing section goes at the end of the
//    file. New lines end in CR LF; everything else stays byte for byte.
//  - The value is stored up to its first CR, LF or NUL: the rest could only
//    have become lines of its own (new keys or sections). Reading it back
//    gives what the Windows functions would give for the same write.
//  - Names that cannot be stored so that they read back as themselves are
//    refused: empty names, names with CR, LF or NUL, keys with "=", keys that
//    start with "[" or ";". Reading such a name gives the empty text.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace platform::profile {

// The longest value a read returns, in CP932 bytes.
inline constexpr qsizetype kMaxValueBytes = 1023;

// The value of `key` in `section`, or the empty text when either is missing.
QString ReadString(QByteArrayView file, const QString& section, const QString& key);

// The file's bytes after writing `value` to `key` in `section`; nothing when
// the section or key name cannot be stored.
std::optional<QByteArray> WriteString(QByteArrayView file, const QString& section, const QString& key,
                                      const QString& value);

bool IsStorableSection(const QString& section);
bool IsStorableKey(const QString& key);

// The CP932 bytes that a write stores for `value` (cut at CR, LF or NUL).
QByteArray StoredValue(const QString& value);

// The longest start of `bytes` of at most `maxBytes` bytes that does not end
// inside a double-byte CP932 character.
QByteArray CutCp932(QByteArrayView bytes, qsizetype maxBytes);

}  // namespace platform::profile
