#pragma once
// The Japanese ANSI code page (Windows-31J) at every boundary: settings file,
// HTTP requests and responses, page scraping, URL encoding.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Characters without a CP932 form become "?", as the Windows conversion does.
QByteArray ToCp932(const QString& text);
// Invalid or cut-off byte sequences become U+FFFD.
QString FromCp932(QByteArrayView bytes);
// Exactly FromCp932's result (an invalid byte becomes U+FFFD), from a table
// built once: service pages are decoded while the window waits, and the
// general converter is slow for them.
QString FromCp932Fast(QByteArrayView bytes);
// The same, appended to `out`.
void AppendFromCp932Fast(QByteArrayView bytes, QString& out);

// One UTF-16 unit's code in CP932, as ToCp932 gives it for the unit alone: its
// byte (below 256), or its two bytes as lead × 256 + trail (256 and above);
// "?" (63) for a unit without one. From a table built once.
int Cp932CodeOf(QChar unit);

}  // namespace platform
