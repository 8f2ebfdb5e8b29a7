#include "platform/Cp932.h"

#include <QStringList>
#include <QVector>

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// iconv descriptors are costly to open; one pair serves the whole program.
// Conversions run on the UI thread, the lock only guards the benchmark and
// downloader-side callers that might not.
struct Converter {
    iconv_t handle;
    std::mutex lock;
    Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
    ~Converter() {
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
};

// QString holds UTF-16 in the machine's byte order.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

Converter& encoder() {
    static Converter c("CP932", kUtf16);
    return c;
}
Converter& decoder() {
    static Converter c(kUtf16, "CP932");
    return c;
}

}  // namespace

QByteArray ToCp932(const QString& text) {
    QByteArray out;
    if (text.isEmpty()) return out;
    Converter& c = encoder();
    std::lock_guard guard(c.lock);
    iconv(c.handle, nullptr, nullptr, nullptr, nullptr);

    out.resize(text.size() * 2 + 4);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char* dst = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(c.handle, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        // Unmappable or broken UTF-16: one "?" for the character, as Windows does.
        // A whole surrogate pair is one character; a lone surrogate is one on
        // its own, and the character after it must survive.
        char16_t unit = 0;
        memcpy(&unit, in, 2);
        size_t skip = 2;
        if (QChar::isHighSurrogate(unit) && inLeft >= 4) {
            char16_t next = 0;
            memcpy(&next, in + 2, 2);
            if (QChar::isLowSurrogate(next)) skip = 4;
        }
        in += skip;
        inLeft -= skip;
        if (outLeft < 1) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = static_cast<size_t>(out.size() - used);
        }
        *dst++ = '?';
        --outLeft;
        iconv(c.handle, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(dst - out.data());
    return out;
}

QString FromCp932(QByteArrayView bytes) {
    QString out;
    if (bytes.isEmpty()) return out;
    Converter& c = decoder();
    std::lock_guard guard(c.lock);
    iconv(c.handle, nullptr, nullptr, nullptr, nullptr);

    out.resize(bytes.size() + 2);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* dst = reinterpret_cast<char*>(out.data());
    size_t outLeft = static_cast<size_t>(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(c.handle, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const qsizetype used = (dst - reinterpret_cast<char*>(out.data())) / 2;
            out.resize(out.size() * 2);
            dst = reinterpret_cast<char*>(out.data()) + used * 2;
            outLeft = static_cast<size_t>(out.size() - used) * 2;
            continue;
        }
        // EILSEQ or EINVAL (a lead byte cut off at the end): replace one byte.
        ++in;
        --inLeft;
        if (outLeft < 2) {
            const qsizetype used = (dst - reinterpret_cast<char*>(out.data())) / 2;
            out.resize(out.size() * 2);
            dst = reinterpret_cast<char*>(out.data()) + used * 2;
            outLeft = static_cast<size_t>(out.size() - used) * 2;
        }
        const char16_t replacement = 0xFFFD;
        memcpy(dst, &replacement, 2);
        dst += 2;
        outLeft -= 2;
        iconv(c.handle, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((dst - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

namespace {

// CP932 as a table: one UTF-16 unit per valid single byte or byte pair,
// filled from FromCp932 itself so both always agree.
struct Cp932Table {
    static constexpr char16_t kNone = 0xFFFD;
    std::array<char16_t, 256> single{};
    std::array<bool, 256> lead{};
    std::vector<char16_t> pair = std::vector<char16_t>(256 * 256, kNone);
    bool asciiAsIs = true;  // every byte below 0x80 is the same character

    Cp932Table() {
        // Each byte on its own, "\n" between them (0x0A is itself).
        QByteArray probe;
        for (int b = 0; b < 256; ++b)
            if (b != 0x0A) {
                probe += char(b);
                probe += '\n';
            }
        QStringList units = FromCp932(probe).split(QLatin1Char('\n'));
        int k = 0;
        for (int b = 0; b < 256; ++b) {
            if (b == 0x0A) {
                single[std::size_t(b)] = 0x0A;
                continue;
            }
            const QString unit = units.value(k++);
            single[std::size_t(b)] = unit.size() == 1 ? unit[0].unicode() : kNone;
        }
        for (int b = 0; b < 0x80; ++b) asciiAsIs = asciiAsIs && single[std::size_t(b)] == b;
        // Pairs, for every byte that is not a character on its own. Trail
        // bytes of CP932 lie in 0x40..0x7E and 0x80..0xFC.
        for (int b = 0x80; b < 256; ++b) {
            if (single[std::size_t(b)] != kNone) continue;
            QByteArray pairs;
            QVector<int> trails;
            for (int t = 0x40; t <= 0xFC; ++t) {
                if (t == 0x7F) continue;
                pairs += char(b);
                pairs += char(t);
                pairs += '\n';
                trails.append(t);
            }
            const QStringList decoded = FromCp932(pairs).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < trails.size(); ++i) {
                const QString unit = decoded.value(i);
                if (unit.size() == 1 && unit[0].unicode() != kNone) {
                    pair[std::size_t(b * 256 + trails[i])] = unit[0].unicode();
                    lead[std::size_t(b)] = true;
                }
            }
        }
    }
};

const Cp932Table& Table() {
    static const Cp932Table table;
    return table;
}

}  // namespace

QString FromCp932Fast(QByteArrayView bytes) {
    QString out;
    AppendFromCp932Fast(bytes, out);
    return out;
}

void AppendFromCp932Fast(QByteArrayView bytes, QString& out) {
    const Cp932Table& table = Table();
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    auto* dst = reinterpret_cast<char16_t*>(out.data()) + start;
    qsizetype n = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
#if defined(__SSE2__)
        // Pages are mostly ASCII: sixteen bytes at a time, all widened, of
        // which the run of ASCII at the front is kept.
        if (table.asciiAsIs && src[i] < 0x80) {
            while (i + 16 <= size) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n), _mm_unpacklo_epi8(chunk, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n + 8), _mm_unpackhi_epi8(chunk, zero));
                const unsigned high = unsigned(_mm_movemask_epi8(chunk));
                const int run = high == 0 ? 16 : std::countr_zero(high);
                i += run;
                n += run;
                if (run < 16) break;
            }
            if (i == size) break;
        }
#endif
        const unsigned char b = src[i];
        const char16_t one = table.single[b];
        if (one != Cp932Table::kNone) {
            dst[n++] = one;
        } else if (table.lead[b] && i + 1 < size && table.pair[std::size_t(b * 256 + src[i + 1])] != Cp932Table::kNone) {
            dst[n++] = table.pair[std::size_t(b * 256 + src[i + 1])];
            ++i;
        } else {
            dst[n++] = Cp932Table::kNone;  // one byte replaced, as FromCp932 does
        }
    }
    out.truncate(start + n);
}

int Cp932CodeOf(QChar unit) {
    // Every unit through the converter once, each on its own as ToCp932 would
    // take it (a lone surrogate included).
    static const std::vector<quint16> codes = [] {
        std::vector<quint16> table(0x10000, quint16('?'));
        Converter& c = encoder();
        std::lock_guard guard(c.lock);
        for (int u = 0; u < 0x10000; ++u) {
            char16_t one = char16_t(u);
            char* in = reinterpret_cast<char*>(&one);
            size_t inLeft = 2;
            unsigned char code[8];
            char* dst = reinterpret_cast<char*>(code);
            size_t outLeft = sizeof code;
            iconv(c.handle, nullptr, nullptr, nullptr, nullptr);
            if (iconv(c.handle, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) continue;
            const std::ptrdiff_t length = dst - reinterpret_cast<char*>(code);
            if (length == 1) table[std::size_t(u)] = code[0];
            if (length == 2) table[std::size_t(u)] = quint16(code[0] * 256 + code[1]);
        }
        return table;
    }();
    return codes[unit.unicode()];
}

}  // namespace platform
