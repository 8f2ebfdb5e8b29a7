#include "platform/RegistryHive.h"

#include "platform/Cp932.h"

#include <QStringDecoder>
#include <QStringList>

namespace platform {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

QStringView trimmedBlanks(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back())) text.chop(1);
    return text;
}

QString normalizedKey(QStringView path) {
    path = trimmedBlanks(path);
    while (path.endsWith(u'\\')) path.chop(1);
    return path.toString();
}

// A quoted text starting at `pos` (which holds the opening quote); inside,
// "\\" stands for a backslash and "\"" for a quote. Nothing when the closing
// quote is missing. `pos` ends after the closing quote.
std::optional<QString> quoted(QStringView line, qsizetype& pos) {
    QString text;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            pos = i + 1;
            return text;
        }
        if (c == u'\\' && i + 1 < line.size()) {
            const QChar next = line[i + 1];
            if (next == u'\\' || next == u'"') {
                text += next;
                ++i;
                continue;
            }
        }
        text += c;
    }
    return std::nullopt;
}

void skipBlanks(QStringView line, qsizetype& pos) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
}

bool isHeader(QStringView line) {
    line = trimmedBlanks(line);
    return line == u"REGEDIT4" || line == u"Windows Registry Editor Version 5.00";
}

}  // namespace

QString RegistryRootName(std::uint32_t root) {
    switch (root) {
    case 0x80000000u: return QStringLiteral("HKEY_CLASSES_ROOT");
    case 0x80000001u: return QStringLiteral("HKEY_CURRENT_USER");
    case 0x80000002u: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case 0x80000003u: return QStringLiteral("HKEY_USERS");
    case 0x80000005u: return QStringLiteral("HKEY_CURRENT_CONFIG");
    default: return {};
    }
}

QString DecodeHiveText(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringConverter::Utf16LE);
        return utf16(bytes.sliced(2));
    }
    return FromCp932(bytes);
}

std::optional<QString> HiveStringValue(const QString& hiveText, const QString& keyPath, const QString& valueName) {
    const QString wanted = normalizedKey(keyPath);
    const QStringList lines = hiveText.split(u'\n');
    qsizetype index = 0;
    while (index < lines.size() && trimmedBlanks(lines[index]).isEmpty()) ++index;
    if (index >= lines.size() || !isHeader(lines[index])) return std::nullopt;

    std::optional<QString> result;
    bool inKey = false;
    bool continued = false;  // the line goes on a binary value's data
    for (++index; index < lines.size(); ++index) {
        const QStringView line = trimmedBlanks(lines[index]);
        if (continued) {
            continued = line.endsWith(u'\\');
            continue;
        }
        if (line.isEmpty() || line.front() == u';') continue;

        if (line.front() == u'[') {
            const qsizetype close = line.lastIndexOf(u']');
            inKey = false;
            if (close < 0) continue;
            const QStringView name = line.sliced(1, close - 1);
            if (name.startsWith(u'-')) {
                const QString removed = normalizedKey(name.sliced(1));
                if (wanted.compare(removed, Qt::CaseInsensitive) == 0 ||
                    wanted.startsWith(removed + u'\\', Qt::CaseInsensitive)) {
                    result.reset();
                }
                continue;
            }
            inKey = normalizedKey(name).compare(wanted, Qt::CaseInsensitive) == 0;
            continue;
        }

        qsizetype pos = 0;
        QString name;
        if (line.front() == u'@') {
            pos = 1;
        } else if (line.front() == u'"') {
            const auto text = quoted(line, pos);
            if (!text) continue;
            name = *text;
        } else {
            continue;
        }
        skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=') continue;
        ++pos;
        skipBlanks(line, pos);

        std::optional<QString> value;
        if (pos < line.size() && line[pos] == u'"') {
            value = quoted(line, pos);  // a broken string reads as no string
        } else {
            continued = line.endsWith(u'\\');  // dword:, hex:..., or "-" (removed)
        }
        if (inKey && name.compare(valueName, Qt::CaseInsensitive) == 0) result = value;
    }
    return result;
}

}  // namespace platform
