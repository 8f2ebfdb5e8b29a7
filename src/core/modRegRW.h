#pragma once
#include <QString>
#include <cstdint>

inline constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;

namespace modRegRW {
// One string value of the read-only hive "registry.reg" beside the program;
// empty when the hive, the key or the value is missing or unreadable.
QString RegReadString(std::uint32_t root, const QString& subkey, const QString& valueName);
}  // namespace modRegRW
using modRegRW::RegReadString;
