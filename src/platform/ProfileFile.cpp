#include "platform/ProfileFile.h"

#include "platform/Cp932.h"

namespace platform::profile {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool isLeadByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.unicode() < 0x80 && isBlank(static_cast<char>(c.unicode())); };
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Offsets into the file of one line; `content` excludes the line end.
struct Line {
    qsizetype begin = 0;
    qsizetype contentEnd = 0;
    qsizetype next = 0;  // start of the following line
    bool terminated = false;
};

Line lineAt(QByteArrayView file, qsizetype begin) {
    Line line;
    line.begin = begin;
    qsizetype lf = file.indexOf('\n', begin);
    if (lf < 0) {
        line.contentEnd = file.size();
        line.next = file.size();
    } else {
        line.contentEnd = lf;
        line.next = lf + 1;
        line.terminated = true;
    }
    if (line.contentEnd > begin && file[line.contentEnd - 1] == '\r') --line.contentEnd;
    return line;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArrayView name;
    qsizetype afterEquals = 0;  // file offset just after the "="
    qsizetype valueBegin = 0;   // file offsets of the value, blanks excluded
    qsizetype valueEnd = 0;
};

QByteArrayView trimmed(QByteArrayView v) {
    while (!v.isEmpty() && isBlank(v.front())) v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back())) v.chop(1);
    return v;
}

// Index of the last `ch` that is a character of its own (not the second byte
// of a double-byte character), or -1.
qsizetype lastCharIndex(QByteArrayView v, char ch) {
    qsizetype found = -1;
    for (qsizetype i = 0; i < v.size();) {
        if (v[i] == ch) found = i;
        i += (isLeadByte(v[i]) && i + 1 < v.size()) ? 2 : 1;
    }
    return found;
}

Parsed parse(QByteArrayView file, const Line& line) {
    Parsed p;
    qsizetype begin = line.begin;
    // A byte-order mark left by an editor must not hide the first section.
    if (begin == 0 && file.startsWith("\xEF\xBB\xBF")) begin = 3;
    while (begin < line.contentEnd && isBlank(file[begin])) ++begin;
    if (begin >= line.contentEnd) return p;
    const QByteArrayView content = file.sliced(begin, line.contentEnd - begin);
    if (content.front() == '[') {
        const qsizetype close = lastCharIndex(content, ']');
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = trimmed(content.sliced(1, close - 1));
        }
        return p;
    }
    if (content.front() == ';') return p;
    // "=" is below every second byte of a double-byte character, so the
    // first one found is a character of its own.
    const qsizetype eq = content.indexOf('=');
    if (eq < 0) return p;
    p.kind = Kind::Key;
    p.name = trimmed(content.first(eq));
    p.afterEquals = begin + eq + 1;
    p.valueBegin = p.afterEquals;
    p.valueEnd = line.contentEnd;
    while (p.valueBegin < p.valueEnd && isBlank(file[p.valueBegin])) ++p.valueBegin;
    while (p.valueEnd > p.valueBegin && isBlank(file[p.valueEnd - 1])) --p.valueEnd;
    return p;
}

// A requested name as the profile functions see it: through the code page
// (unmappable characters become "?") and without surrounding blanks.
QString normalized(const QString& name) {
    return trimBlanks(FromCp932(ToCp932(name)));
}

bool sameName(QByteArrayView stored, const QString& wanted) {
    // Cheap rejection before decoding: CP932 never takes more bytes than twice
    // the characters, nor fewer than the characters.
    if (stored.size() < wanted.size() || stored.size() > wanted.size() * 2) return false;
    return trimBlanks(FromCp932(stored)).compare(wanted, Qt::CaseInsensitive) == 0;
}

bool hasLineBreakOrNul(const QString& text) {
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c.unicode() == 0) return true;
    }
    return false;
}

}  // namespace

bool IsStorableSection(const QString& section) {
    const QString name = trimBlanks(section);
    return !name.isEmpty() && !hasLineBreakOrNul(name);
}

bool IsStorableKey(const QString& key) {
    const QString name = trimBlanks(key);
    return !name.isEmpty() && !hasLineBreakOrNul(name) && !name.contains(u'=') && !name.startsWith(u'[') &&
           !name.startsWith(u';');
}

QByteArray StoredValue(const QString& value) {
    qsizetype end = 0;
    while (end < value.size()) {
        const QChar c = value[end];
        if (c == u'\r' || c == u'\n' || c.unicode() == 0) break;
        ++end;
    }
    return ToCp932(value.first(end));
}

QByteArray CutCp932(QByteArrayView bytes, qsizetype maxBytes) {
    if (bytes.size() <= maxBytes) return bytes.toByteArray();
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype step = (isLeadByte(bytes[end]) && end + 1 < bytes.size()) ? 2 : 1;
        if (end + step > maxBytes) break;
        end += step;
    }
    return bytes.first(end).toByteArray();
}

QString ReadString(QByteArrayView file, const QString& section, const QString& key) {
    if (!IsStorableSection(section) || !IsStorableKey(key)) return {};
    const QString wantSection = normalized(section);
    const QString wantKey = normalized(key);
    bool inSection = false;
    for (qsizetype pos = 0; pos < file.size();) {
        const Line line = lineAt(file, pos);
        pos = line.next;
        const Parsed p = parse(file, line);
        if (p.kind == Kind::Section) {
            if (inSection) return {};  // only the first matching section counts
            inSection = sameName(p.name, wantSection);
        } else if (p.kind == Kind::Key && inSection && sameName(p.name, wantKey)) {
            QByteArrayView value = file.sliced(p.valueBegin, p.valueEnd - p.valueBegin);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.sliced(1, value.size() - 2);
            const qsizetype nul = value.indexOf('\0');
            if (nul >= 0) value = value.first(nul);
            return FromCp932(CutCp932(value, kMaxValueBytes));
        }
    }
    return {};
}

std::optional<QByteArray> WriteString(QByteArrayView file, const QString& section, const QString& key,
                                      const QString& value) {
    if (!IsStorableSection(section) || !IsStorableKey(key)) return std::nullopt;
    const QString wantSection = normalized(section);
    const QString wantKey = normalized(key);
    const QByteArray stored = StoredValue(value);
    const QByteArray newLine = ToCp932(trimBlanks(key)) + '=' + stored + "\r\n";

    bool inSection = false;
    Line lastFilled;  // the last non-blank line of the matching section
    for (qsizetype pos = 0; pos < file.size();) {
        const Line line = lineAt(file, pos);
        pos = line.next;
        const Parsed p = parse(file, line);
        if (p.kind == Kind::Section) {
            if (inSection) break;
            if (sameName(p.name, wantSection)) {
                inSection = true;
                lastFilled = line;
            }
            continue;
        }
        if (!inSection) continue;
        if (!trimmed(file.sliced(line.begin, line.contentEnd - line.begin)).isEmpty()) lastFilled = line;
        if (p.kind == Kind::Key && sameName(p.name, wantKey)) {
            // The blanks between "=" and the old value stay, unless the new
            // value brings blanks of its own: they would be added to at every
            // write of the same value.
            const qsizetype keep = !stored.isEmpty() && isBlank(stored.front()) ? p.afterEquals : p.valueBegin;
            QByteArray out;
            out.reserve(file.size() + stored.size());
            out.append(file.first(keep)).append(stored).append(file.sliced(line.contentEnd));
            return out;
        }
    }

    QByteArray out;
    out.reserve(file.size() + newLine.size() + section.size() * 2 + 8);
    if (inSection) {
        out.append(file.first(lastFilled.next));
        if (!lastFilled.terminated) out.append("\r\n");
        out.append(newLine).append(file.sliced(lastFilled.next));
        return out;
    }
    out.append(file);
    if (!out.isEmpty() && !out.endsWith('\n')) out.append("\r\n");
    out.append('[').append(ToCp932(trimBlanks(section))).append("]\r\n").append(newLine);
    return out;
}

}  // namespace platform::profile
