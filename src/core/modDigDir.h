#pragma once
#include <QString>

namespace modDigDir {
// Creates the folder with every missing parent. True when it exists afterwards
// (a file of that name counts) and no creation step failed.
bool DigDir(const QString& path);
}  // namespace modDigDir
using modDigDir::DigDir;
