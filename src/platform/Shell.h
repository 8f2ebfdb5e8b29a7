#pragma once
// The shell's "Open": a web address in the default browser, a file with its
// associated program. The result is not examined.
#include <QString>

namespace platform {
void ShellOpen(const QString& addressOrPath);
}
