// The registry hive reader on any file: never crashes, and every key and
// value name the file mentions can be asked for.
#include "FuzzCheck.h"
#include "platform/RegistryHive.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = platform::DecodeHiveText(QByteArrayView(data, static_cast<qsizetype>(size)));

    QStringList keys{QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\V4\\Full")};
    QStringList names{QString(), QStringLiteral("Version")};
    for (const QStringView line : QStringView(text).split(u'\n')) {
        // Starting from one key and two names, collecting stops at 13 entries together, so the
        // nested loops below make at most 6 * 7 = 42 lookups however long the text is.
        if (keys.size() + names.size() > 12) break;
        const QStringView trimmed = line.trimmed();
        // The last bracket ends a key, so "[a]b]" gives "a]b", while a name ends at its next
        // quote. Requiring an index above 0 keeps the sliced length from going negative.
        if (trimmed.startsWith(u'[') && trimmed.lastIndexOf(u']') > 0)
            keys << trimmed.sliced(1, trimmed.lastIndexOf(u']') - 1).toString();
        else if (trimmed.startsWith(u'"') && trimmed.indexOf(u'"', 1) > 0)
            names << trimmed.sliced(1, trimmed.indexOf(u'"', 1) - 1).toString();
    }
    for (const QString& key : keys) {
        for (const QString& name : names) {
            const auto value = platform::HiveStringValue(text, key, name);
            // Finding no value is accepted; a found one must be shorter than the whole text.
            if (value) FUZZ_CHECK(value->size() < text.size());
        }
    }
    (void)platform::RegistryRootName(size > 0 ? 0x80000000u + data[0] % 8 : 0u);
    return 0;
}
