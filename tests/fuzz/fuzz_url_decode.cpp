// URL decoding and the form values on any text: the decoder never produces more
// bytes than characters, and every value is a piece of the decoded text.
#include "FuzzCheck.h"
#include "platform/Cp932.h"
#include "remote/RequestParams.h"
#include "remote/modebURLDecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = platform::FromCp932(QByteArrayView(data, static_cast<qsizetype>(size)));
    QByteArray bytes;
    const int count = modebURLDecode::ebURLDecode(text, bytes);
    FUZZ_CHECK(count >= 0 && count <= text.size());
    if (!text.isEmpty()) FUZZ_CHECK(bytes.size() == count);

    const QString decoded = remote::DecodeURLText(text);
    FUZZ_CHECK(decoded.size() <= text.size());

    // The same text once as a POST body and once as a GET path.
    for (const remote::RequestValues& values :
         {remote::ReadRequestValues(QStringLiteral("/karaoke.asp"), text),
          remote::ReadRequestValues(QStringLiteral("/karaoke.asp?") + text, QString())}) {
        for (const QString* value : {&values.B3, &values.R1, &values.R2, &values.S1}) {
            FUZZ_CHECK(!value->contains(QLatin1Char('&')));
            FUZZ_CHECK(values.params.contains(*value));
        }
    }
    return 0;
}
