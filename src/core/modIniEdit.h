#pragma once
#include <QString>

// The settings file "setting.ini" in AppDataFolder(), one value at a time.
namespace modIniEdit {
// The value, at most 1023 CP932 bytes; empty when file, section or key is missing.
QString ReadIni(const QString& section, const QString& key);
// Writes at once (atomically: a crash leaves the old or the new file), creating
// AppDataFolder() first. Errors are silent.
void WriteIni(const QString& section, const QString& key, const QString& value);
}  // namespace modIniEdit
using modIniEdit::ReadIni;
using modIniEdit::WriteIni;
