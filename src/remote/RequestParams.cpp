#include "remote/RequestParams.h"

#include "platform/Cp932.h"
#include "remote/modebURLDecode.h"

namespace remote {
namespace {

bool IsDoubleByte(QChar c) {
    if (c.unicode() < 0x80) return false;
    return platform::ToCp932(QString(c)).size() == 2;
}

}  // namespace

QString DecodeURLText(const QString& text) {
    QString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const bool wide = IsDoubleByte(text[i]);
        qsizetype end = i + 1;
        while (end < n && IsDoubleByte(text[end]) == wide) ++end;
        const QString run = text.mid(i, end - i);
        if (wide) {
            result += run;
        } else {
            QByteArray bytes;
            modebURLDecode::ebURLDecode(run, bytes);
            result += platform::FromCp932(bytes);
        }
        i = end;
    }
    return result;
}

QString FieldValue(const QString& params, const QString& key) {
    const qsizetype at = params.indexOf(key);
    if (at < 0) return {};
    const qsizetype begin = at + key.size();
    const qsizetype amp = params.indexOf(QLatin1Char('&'), begin);
    return amp < 0 ? params.mid(begin) : params.mid(begin, amp - begin);
}

RequestValues ReadRequestValues(QString path, QString params) {
    if (path.contains(QLatin1Char('%'))) path = DecodeURLText(path);
    if (params.isEmpty()) {
        if (const qsizetype q = path.indexOf(QLatin1Char('?')); q >= 0) params = path.mid(q + 1);
    } else {
        params = DecodeURLText(params);
        if (params.endsWith(QLatin1String("\r\n"))) params.chop(2);
        if (params.endsWith(QLatin1Char('\r'))) params.chop(1);
    }
    RequestValues values;
    values.B3 = FieldValue(params, QStringLiteral("B3="));
    values.R1 = FieldValue(params, QStringLiteral("R1="));
    values.R2 = FieldValue(params, QStringLiteral("R2="));
    values.S1 = FieldValue(params, QStringLiteral("S1="));
    values.params = std::move(params);
    return values;
}

}  // namespace remote
