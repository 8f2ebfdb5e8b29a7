// One write into any settings file: the value reads back as the profile
// functions would give it, every other key reads as before, and writing the
// same value again changes nothing.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "platform/ProfileFile.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace platform;

namespace {

// Input: three length bytes (section, key, value), a flag byte, those three
// texts, then the file. The flag says whether the texts are UTF-8 (any
// character, also ones without a CP932 form) or CP932.
struct Input {
    QString section, key, value;
    QByteArrayView file;
};

bool Split(const uint8_t* data, size_t size, Input& in) {
    if (size < 4) return false;
    const qsizetype lengths[3] = {data[0] % 24, data[1] % 24, data[2] % 64};
    const bool utf8 = data[3] & 1;
    qsizetype at = 4;
    QString* texts[3] = {&in.section, &in.key, &in.value};
    for (int i = 0; i < 3; ++i) {
        const qsizetype n = std::min<qsizetype>(lengths[i], qsizetype(size) - at);
        const QByteArrayView bytes(data + at, n);
        *texts[i] = utf8 ? QString::fromUtf8(bytes) : FromCp932(bytes);
        at += n;
    }
    in.file = QByteArrayView(data + at, qsizetype(size) - at);
    return true;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

// What a read gives after the value was written: the stored text through the
// code page, without surrounding blanks and one pair of enclosing quotes, at
// most 1023 bytes.
QString ExpectedRead(const QString& value) {
    QString text = FromCp932(profile::StoredValue(value));
    while (!text.isEmpty() && IsBlank(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && IsBlank(text.back())) text.chop(1);
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') text = text.sliced(1, text.size() - 2);
    return FromCp932(profile::CutCp932(ToCp932(text), profile::kMaxValueBytes));
}

// Section and key names the file itself holds, so that other keys are looked at.
void NamesIn(QByteArrayView file, QStringList& sections, QStringList& keys) {
    const QList<QByteArray> lines = file.toByteArray().split('\n');
    for (const QByteArray& line : lines) {
        if (sections.size() + keys.size() > 24) break;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.lastIndexOf(']') > 0)
            sections << FromCp932(trimmed.mid(1, trimmed.lastIndexOf(']') - 1));
        else if (const qsizetype eq = trimmed.indexOf('='); eq > 0)
            keys << FromCp932(trimmed.first(eq));
    }
}

// Whether two names are the same key for the file: written under one, read under the other.
bool SameName(const QString& section, const QString& key, const QString& otherSection, const QString& otherKey) {
    const auto probe = profile::WriteString({}, section, key, QStringLiteral("probe"));
    return probe && profile::ReadString(*probe, otherSection, otherKey) == QLatin1String("probe");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in;
    if (!Split(data, size, in)) return 0;

    const auto written = profile::WriteString(in.file, in.section, in.key, in.value);
    const bool storable = profile::IsStorableSection(in.section) && profile::IsStorableKey(in.key);
    FUZZ_CHECK(written.has_value() == storable);
    if (!written) {
        FUZZ_CHECK(profile::ReadString(in.file, in.section, in.key).isEmpty());
        return 0;
    }
    FUZZ_CHECK(profile::ReadString(*written, in.section, in.key) == ExpectedRead(in.value));

    QStringList sections, keys;
    NamesIn(in.file, sections, keys);
    sections << in.section;
    keys << in.key;
    for (const QString& section : sections)
        for (const QString& key : keys)
            if (!SameName(in.section, in.key, section, key))
                FUZZ_CHECK(profile::ReadString(*written, section, key) == profile::ReadString(in.file, section, key));

    const auto again = profile::WriteString(*written, in.section, in.key, in.value);
    FUZZ_CHECK(again && *again == *written);
    return 0;
}
