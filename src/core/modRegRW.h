#pragma once
#include <QString>
#include <cstdint>

inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

namespace modRegRW {
// One string value of the read-only hive "registry.reg" beside the program;
// empty when the hive, the key or the value is missing or unreadable, when the
// value is not a string, or when it takes more than 1023 bytes in CP932 (the
// registry read went into a 1024-byte buffer). The environment variable
// VELMORA_REGISTRY_FILE, when set, names another hive file (for tests).
QString RegReadString(std::uint32_t root, const QString& subkey, const QString& valueName);
}  // namespace modRegRW
using modRegRW::RegReadString;
