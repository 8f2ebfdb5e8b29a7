// Download and cache names for any song code and variant: a plain name in
// the save folder that never starts with ".", one name for each (code,
// variant), and the numbered name of a second download is cached under the
// plain one.
#include "FuzzCheck.h"
#include "playback/SongNames.h"

#include <QList>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

struct Song {
    QString code, variant;
};

// Input: two songs, each a code and a variant, the four texts separated by
// 0xFF bytes (UTF-8 never holds one). A parameter value never holds "&".
QList<Song> Songs(const uint8_t* data, size_t size) {
    QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\xFF');
    while (parts.size() < 4) parts << QByteArray();
    auto text = [](const QByteArray& bytes) {
        QString value = QString::fromUtf8(bytes);
        value.remove(QLatin1Char('&'));
        return value;
    };
    return {{text(parts[0]), text(parts[1])}, {text(parts[2]), text(parts[3])}};
}

QString NameOf(const Song& song) {
    return songnames::DownloadFileName(QStringLiteral("http://127.0.0.1:8931/free/streaming.php?code=") + song.code +
                                       QStringLiteral("&type=") + song.variant);
}

void CheckPlainName(const QString& name) {
    FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QChar(0)));
    FUZZ_CHECK(!name.startsWith(QLatin1Char('.')));
    FUZZ_CHECK(name.endsWith(QLatin1String(".wmv")));
    FUZZ_CHECK(name.toUtf8().size() <= 255);
}

QByteArray PercentDecoded(QStringView text) {
    const QByteArray bytes = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size()) {
            out += char(QByteArray::fromHex(bytes.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<Song> songs = Songs(data, size);
    QStringList names;
    for (const Song& song : songs) {
        const QString name = NameOf(song);
        CheckPlainName(name);
        FUZZ_CHECK(name.startsWith(QLatin1String("code=")));
        // Only the running number of a second download brings a "_".
        FUZZ_CHECK(!name.contains(QLatin1Char('_')));
        const QString numbered = songnames::UniqueFileName(name, 32767);
        CheckPlainName(numbered);
        FUZZ_CHECK(songnames::CacheFileName(numbered) == name);
        FUZZ_CHECK(songnames::CacheFileName(name) == name);
        // A whole name reads back as its code and variant.
        if (!name.contains(QLatin1Char('~'))) {
            const QStringView body = QStringView(name).sliced(5).chopped(4);
            const qsizetype type = body.indexOf(QLatin1String("type="));
            FUZZ_CHECK(type >= 0);
            FUZZ_CHECK(PercentDecoded(body.first(type)) == song.code.toUtf8());
            FUZZ_CHECK(PercentDecoded(body.sliced(type + 5)) == song.variant.toUtf8());
        }
        names << name;
    }
    const bool sameSong = songs[0].code == songs[1].code && songs[0].variant == songs[1].variant;
    FUZZ_CHECK((names[0] == names[1]) == sameSong);
    return 0;
}
