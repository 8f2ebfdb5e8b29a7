#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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

qsizetype Cp932Length(const QString& text) {
    return ToCp932(text).size();
}

}  // namespace platform
