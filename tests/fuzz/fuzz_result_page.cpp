// The result page reader on any page, under each bit-rate preference: never
// crashes, never reads past the page, and every line it gives is a whole
// line of a known variant whose link is a link of the page.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "search/ResultPage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the preference and the first row number.
    static const char* const kPreferences[] = {"0", "1", "2", ""};
    const QString preference = QString::fromLatin1(kPreferences[data[0] & 3]);
    const int firstRow = (data[0] & 4) ? resultpage::kMaxRow - 2 : 0;
    const QString page = platform::FromCp932(QByteArrayView(data + 1, static_cast<qsizetype>(size - 1)));

    const resultpage::PageRead read = resultpage::ReadResultPage(page, preference, firstRow);
    FUZZ_CHECK(read.nextRow >= firstRow);
    FUZZ_CHECK(read.banner || read.hits.isEmpty());
    // At most one line per link looked at for every row read (a row that
    // repeats its 600k link lists it each time).
    FUZZ_CHECK(read.hits.size() <= resultpage::kMaxLinksPerRow * qsizetype(read.nextRow - firstRow));
    for (const resultpage::SearchHit& hit : read.hits) {
        const QString code = resultpage::VariantCode(hit.link);
        FUZZ_CHECK(resultpage::IsKnownVariant(code));
        FUZZ_CHECK(!hit.line.isEmpty() && hit.line[0] == resultpage::GroupMark(code));
        FUZZ_CHECK(hit.line.endsWith(QLatin1Char(']')) && hit.line.contains(QLatin1String(" [")));
        FUZZ_CHECK(hit.link.startsWith(QLatin1String("streaming.php?")) && !hit.link.contains(QLatin1String("\">")));
        FUZZ_CHECK(page.contains(hit.link + QLatin1String("\">")));
        FUZZ_CHECK(!hit.line.contains(QLatin1Char('\t')));
    }
    // The same page read again gives the same lines.
    const resultpage::PageRead again = resultpage::ReadResultPage(page, preference, firstRow);
    FUZZ_CHECK(again.hits.size() == read.hits.size() && again.nextRow == read.nextRow);
    for (int start = resultpage::kFirstFurtherStart; start <= 91; start += resultpage::kHitsPerPage)
        (void)resultpage::LinksToStart(page, start);
    return 0;
}
