#include "support/TestMedia.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace testmedia {

namespace {

QString CacheFolder() {
    // One folder per test process, removed when it ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-media-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

}  // namespace

QString ToneVideo(double seconds, int toneHz, QSize size) {
    const QString folder = CacheFolder();
    if (folder.isEmpty())
        return QString();
    const QString path = QStringLiteral("%1/tone%2_%3ms_%4x%5.wmv")
                             .arg(folder)
                             .arg(toneHz)
                             .arg(qRound(seconds * 1000))
                             .arg(size.width())
                             .arg(size.height());
    if (QFileInfo(path).size() > 0)
        return path;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        qWarning() << "ffmpeg not found";
        return QString();
    }
    const QString duration = QString::number(seconds, 'f', 3);
    const QStringList args = {
        QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("testsrc2=s=%1x%2:r=25:d=%3").arg(size.width()).arg(size.height()).arg(duration),
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("sine=frequency=%1:sample_rate=44100:d=%2").arg(toneHz).arg(duration),
        QStringLiteral("-c:v"), QStringLiteral("wmv2"), QStringLiteral("-b:v"), QStringLiteral("400k"),
        QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QStringLiteral("128k"),
        // The same tone at full level in both channels (a plain upmix would
        // lower it by 3 dB).
        QStringLiteral("-af"), QStringLiteral("pan=stereo|c0=c0|c1=c0"),
        QStringLiteral("-f"), QStringLiteral("asf"), path + QStringLiteral(".part"),
    };
    QProcess process;
    process.start(ffmpeg, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "ffmpeg failed:" << process.readAllStandardError();
        QFile::remove(path + QStringLiteral(".part"));
        return QString();
    }
    // Renamed into place only when complete, so a cached name is always whole.
    if (!QFile::rename(path + QStringLiteral(".part"), path))
        return QString();
    return path;
}

Wav ParseWav(const QByteArray& bytes, int channel) {
    Wav wav;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return wav;
    int format = 0;
    int bits = 0;
    qsizetype pos = 12;
    qsizetype dataBegin = -1;
    qsizetype dataLength = 0;
    while (pos + 8 <= n) {
        const char* id = reinterpret_cast<const char*>(p + pos);
        const quint32 length = qFromLittleEndian<quint32>(p + pos + 4);
        const qsizetype body = pos + 8;
        if (std::memcmp(id, "fmt ", 4) == 0 && body + 16 <= n) {
            format = qFromLittleEndian<quint16>(p + body);
            wav.channels = qFromLittleEndian<quint16>(p + body + 2);
            wav.sampleRate = static_cast<int>(qFromLittleEndian<quint32>(p + body + 4));
            bits = qFromLittleEndian<quint16>(p + body + 14);
            // The extensible header keeps the real format in its sub-format.
            if (format == 0xFFFE && length >= 40 && body + 26 <= n)
                format = qFromLittleEndian<quint16>(p + body + 24);
        } else if (std::memcmp(id, "data", 4) == 0) {
            dataBegin = body;
            const qsizetype rest = n - body;
            dataLength = (length == 0 || length == 0xFFFFFFFFu || length > rest) ? rest : length;
            break;
        }
        pos = body + length + (length & 1);
    }
    const bool isFloat = format == 3 && (bits == 32 || bits == 64);
    const bool isInt = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (dataBegin < 0 || wav.channels <= 0 || wav.sampleRate <= 0 || !(isFloat || isInt) || channel < 0 ||
        channel >= wav.channels)
        return wav;
    const int bytesPerSample = bits / 8;
    const qsizetype frameBytes = static_cast<qsizetype>(bytesPerSample) * wav.channels;
    const qsizetype frames = dataLength / frameBytes;
    wav.samples.resize(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        const uchar* s = p + dataBegin + i * frameBytes + static_cast<qsizetype>(channel) * bytesPerSample;
        float v = 0.f;
        if (isFloat && bits == 32) {
            const quint32 raw = qFromLittleEndian<quint32>(s);
            std::memcpy(&v, &raw, sizeof v);
        } else if (isFloat) {
            const quint64 raw = qFromLittleEndian<quint64>(s);
            double dv = 0;
            std::memcpy(&dv, &raw, sizeof dv);
            v = static_cast<float>(dv);
        } else if (bits == 8) {
            v = (static_cast<int>(s[0]) - 128) / 128.f;
        } else if (bits == 16) {
            v = qFromLittleEndian<qint16>(s) / 32768.f;
        } else if (bits == 24) {
            const qint32 raw = static_cast<qint32>((quint32(s[0]) << 8) | (quint32(s[1]) << 16) | (quint32(s[2]) << 24));
            v = static_cast<float>(raw / 2147483648.0);
        } else {
            v = static_cast<float>(qFromLittleEndian<qint32>(s) / 2147483648.0);
        }
        wav.samples[static_cast<size_t>(i)] = v;
    }
    wav.ok = true;
    return wav;
}

Wav ReadWav(const QString& path, int channel) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Wav();
    return ParseWav(file.readAll(), channel);
}

Wav DecodeSound(const QString& mediaPath, int channel) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        qWarning() << "ffmpeg not found";
        return Wav();
    }
    // 32-bit float keeps the decoder's samples exactly; the WAV goes to the
    // pipe, so its lengths stay unfilled and the data runs to the end.
    const QStringList args = {
        QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-i"), mediaPath, QStringLiteral("-vn"),
        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), QStringLiteral("-f"), QStringLiteral("wav"),
        QStringLiteral("pipe:1"),
    };
    QProcess process;
    process.start(ffmpeg, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "ffmpeg could not decode" << mediaPath << ":" << process.readAllStandardError();
        return Wav();
    }
    return ParseWav(process.readAllStandardOutput(), channel);
}

namespace {

double PowerAt(const std::vector<float>& samples, size_t begin, size_t count, int sampleRate, double hz) {
    // Goertzel filter: the power of one frequency over the span.
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = begin; i < begin + count; ++i) {
        const double s0 = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

}  // namespace

double Rms(const std::vector<float>& samples, size_t begin, size_t count) {
    if (begin >= samples.size() || count == 0)
        return 0.0;
    count = std::min(count, samples.size() - begin);
    double sum = 0;
    for (size_t i = begin; i < begin + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}

double DominantFrequency(const std::vector<float>& samples, int sampleRate, size_t begin, size_t count,
                         double fromHz, double toHz) {
    if (sampleRate <= 0 || begin >= samples.size() || count < 16)
        return 0.0;
    count = std::min(count, samples.size() - begin);
    if (Rms(samples, begin, count) < 1e-4)
        return 0.0;
    // A coarse scan a little finer than the span's resolution, then a fine
    // scan around the best coarse bin.
    const double span = double(count) / sampleRate;
    const double coarse = std::max(0.5, 0.5 / span);
    double best = fromHz;
    double bestPower = -1;
    for (double hz = fromHz; hz <= toHz; hz += coarse) {
        const double power = PowerAt(samples, begin, count, sampleRate, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    const double centre = best;
    for (double hz = centre - coarse; hz <= centre + coarse; hz += coarse / 10) {
        const double power = PowerAt(samples, begin, count, sampleRate, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

std::vector<double> ToneSequence(const Wav& wav, double windowSec, int minWindows, double tolerance) {
    std::vector<double> tones;
    if (!wav.ok || wav.sampleRate <= 0)
        return tones;
    const size_t window = static_cast<size_t>(windowSec * wav.sampleRate);
    if (window == 0)
        return tones;
    std::vector<double> run;
    auto closeRun = [&] {
        if (static_cast<int>(run.size()) >= minWindows) {
            std::sort(run.begin(), run.end());
            tones.push_back(run[run.size() / 2]);
        }
        run.clear();
    };
    for (size_t begin = 0; begin + window <= wav.samples.size(); begin += window) {
        const double hz = DominantFrequency(wav.samples, wav.sampleRate, begin, window);
        if (hz <= 0) {
            continue;  // silence between files is no tone and breaks no run
        }
        if (!run.empty() && std::abs(hz - run.back()) > tolerance * run.back())
            closeRun();
        run.push_back(hz);
    }
    closeRun();
    // Runs of the same tone split by a short glitch count once.
    std::vector<double> merged;
    for (double t : tones) {
        if (merged.empty() || std::abs(t - merged.back()) > tolerance * merged.back())
            merged.push_back(t);
    }
    return merged;
}

GrowingFile::GrowingFile(QString source, QString target, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_target(std::move(target)) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Every chunk that is due by now: a tick that a busy machine delivers
        // late must not slow the download down below its pace.
        const qint64 due = m_initial + m_chunk * std::max<qint64>(1, m_clock.elapsed() / std::max(1, m_timer.interval()));
        writeUpTo(std::max(due, m_written + m_chunk));
        if (m_written >= limit()) {
            m_timer.stop();
            emit finished();
        }
    });
}

bool GrowingFile::start() {
    QFile in(m_source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    m_data = in.readAll();
    QFile out(m_target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.close();
    m_written = 0;
    m_clock.start();
    writeUpTo(m_initial);
    if (m_written < limit())
        m_timer.start();
    else
        QTimer::singleShot(0, this, &GrowingFile::finished);
    return true;
}

qint64 GrowingFile::limit() const {
    return m_stopAt < 0 ? m_data.size() : std::min<qint64>(m_stopAt, m_data.size());
}

void GrowingFile::writeUpTo(qint64 end) {
    end = std::min(end, limit());
    if (end > m_written) {
        QFile out(m_target);
        if (out.open(QIODevice::WriteOnly | QIODevice::Append)) {
            out.write(m_data.constData() + m_written, end - m_written);
            m_written = end;
        }
    }
}

}  // namespace testmedia
