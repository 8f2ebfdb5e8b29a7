// The remote page from any state: whatever the lines hold, they add no markup
// of their own (every "<" and double quote of the page is the page's own), and
// there is one option per hit.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "remote/modWebPages.h"

#include <cstddef>
#include <cstdint>

namespace {
qsizetype CountOf(const QString& text, QChar c) {
    return text.count(c);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lines of the input: search text, next song, then hits up to an empty
    // line, then queue lines. The first byte picks the keyboard and options.
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const int flags = size > 0 ? data[0] : 0;
    const QStringList lines = platform::FromCp932(size > 0 ? bytes.sliced(1) : bytes).split(QLatin1Char('\n'));
    modWebPages::RemotePageState state;
    state.kanaMode = flags & 1;
    state.titleSearch = flags & 2;
    state.prefixMatch = flags & 4;
    state.searchText = lines.value(0);
    state.nextSong = lines.value(1);
    bool queue = false;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].isEmpty() && !queue) {
            queue = true;
            continue;
        }
        (queue ? state.queue : state.hits).append(lines[i]);
    }
    const QString page = modWebPages::RemotePage(state);
    FUZZ_CHECK(page.startsWith(QStringLiteral("<html>\r\n")));
    FUZZ_CHECK(page.endsWith(QStringLiteral("</html>\r\n")));
    FUZZ_CHECK(page.count(QStringLiteral("<Option value=\"")) == state.hits.size());

    // The same state with harmless lines of the same number: the markup must match.
    modWebPages::RemotePageState plain = state;
    plain.searchText = QStringLiteral("x");
    plain.nextSong = QStringLiteral("x");
    for (QString& hit : plain.hits) hit = QStringLiteral("x");
    for (QString& line : plain.queue) line = QStringLiteral("x");
    const QString reference = modWebPages::RemotePage(plain);
    for (QChar c : {QLatin1Char('<'), QLatin1Char('>'), QLatin1Char('"')})
        FUZZ_CHECK(CountOf(page, c) == CountOf(reference, c));
    return 0;
}
