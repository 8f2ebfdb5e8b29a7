// The singer table reader on any page: never crashes, never reads past the
// page, and gives at most its limit of links.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "search/ArtistPage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = platform::FromCp932(QByteArrayView(data, static_cast<qsizetype>(size)));
    const QStringList links = artistpage::SingerLinks(page);
    FUZZ_CHECK(links.size() <= artistpage::kMaxSingers);
    for (const QString& link : links) FUZZ_CHECK(link.size() <= page.size());
    return 0;
}
