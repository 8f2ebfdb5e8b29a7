#include "remote/RequestParams.h"

#include "platform/Cp932.h"
#include "remote/modebURLDecode.h"

namespace remote {
namespace {

bool IsDoubleByte(QChar c) {
    return platform::Cp932CodeOf(c) >= 256;
}

}  // namespace

// One pass: runs of double-byte characters are copied, the escapes of the
// runs between them decoded into one reused byte buffer and read from the
// code page's table straight onto the result. A peer's request costs time in
// proportion to its length, whatever bytes its escapes make.
QString DecodeURLText(const QString& text) {
    QString result;
    result.reserve(text.size());
    QByteArray bytes;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const bool wide = IsDoubleByte(text[i]);
        qsizetype end = i + 1;
        while (end < n && IsDoubleByte(text[end]) == wide) ++end;
        const QStringView run = QStringView(text).sliced(i, end - i);
        if (wide) {
            result += run;
        } else {
            bytes.resize(0);
            modebURLDecode::ebURLDecode(run, bytes);
            platform::AppendFromCp932Fast(bytes, result);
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

bool CarriesAction(const RequestValues& values) {
    const auto setsOption = [](const QString& value) {
        return value == QLatin1String("V1") || value == QLatin1String("V2");
    };
    return !values.B3.isEmpty() || setsOption(values.R1) || setsOption(values.R2);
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
