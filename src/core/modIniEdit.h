#pragma once
#include <QString>

// The settings file "setting.ini" in AppDataFolder(), one value at a time.
namespace modIniEdit {
// The value, at most 1023 CP932 bytes; empty when file, section or key is missing.
QString ReadIni(const QString& section, const QString& key);
// Writes at once (atomically: a crash leaves the old or the new file), creating
// AppDataFolder() first. False when the value could not be stored (a file that
// cannot be read or written, a folder that takes no file, a name that cannot
// be stored): the file then holds what it held. Most callers go on without
// the value stored; nothing is reported here.
bool WriteIni(const QString& section, const QString& key, const QString& value);
}  // namespace modIniEdit
using modIniEdit::ReadIni;
using modIniEdit::WriteIni;
