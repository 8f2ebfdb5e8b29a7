#pragma once
// The download address in a song's streaming page.
#include <QString>

namespace streamingpage {

// From the first occurrence of `prefix` up to (not including) the next double
// quote, with no entity decoding. Empty (no link) when the prefix is empty or
// missing, or when no quote closes the address.
QString DownloadLink(const QString& page, const QString& prefix);

}  // namespace streamingpage
