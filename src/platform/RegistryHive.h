#pragma once
// A read-only registry hive kept as a registry export text ("REGEDIT4", or
// the "Windows Registry Editor Version 5.00" header): sections name keys by
// their full path ("[HKEY_LOCAL_MACHINE\SOFTWARE\...]"), lines under them set
// values ("Name"="text", @="default text", "Name"=dword:..., "Name"=hex:...).
// Only string values are read. Key paths and value names are matched without
// regard to case; when a value is set twice, the later line wins, and a
// "[-key]" section or a "Name"=- line removes what came before, as an import
// of the file would.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// "HKEY_LOCAL_MACHINE" for 0x80000002 and likewise for the other predefined
// root keys; empty for anything else.
QString RegistryRootName(std::uint32_t root);

// The text of a hive file. REGEDIT4 files are in the ANSI code page, so the
// bytes are read as CP932, unless they start with a UTF-8 or UTF-16LE
// byte-order mark (what newer editors and exports write).
QString DecodeHiveText(QByteArrayView bytes);

// The string value `valueName` (empty: the key's default value, "@") of the key
// `keyPath` (root name included, "\" between the parts). Nothing when the text
// is not a registry export, the key or value is missing, the value is not a
// string, or its line is malformed.
std::optional<QString> HiveStringValue(const QString& hiveText, const QString& keyPath, const QString& valueName);

}  // namespace platform
