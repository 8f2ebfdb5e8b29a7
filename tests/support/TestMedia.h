#pragma once
// Media fixtures for tests that play real files: short .wmv clips made with
// the ffmpeg program, a writer that grows a copy of a file the way a download
// does, and the analysis of the sound the player wrote to a WAV file.
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <vector>

namespace testmedia {

// A clip of WMV2 video (a moving test pattern) and WMA2 stereo sound (a steady
// sine tone of toneHz) in an ASF ".wmv" file, as the service delivers them.
// Made once per test run and cached in a temporary folder; empty on failure
// (the reason goes to the test log).
QString ToneVideo(double seconds, int toneHz, QSize size = QSize(320, 180));

// The decoded samples of one channel of a WAV file, as floats in -1..1.
struct Wav {
    bool ok = false;
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};
// Reads 8/16/24/32-bit integer PCM and 32/64-bit float WAV data, also the
// extensible header. A data chunk whose length was never filled in (a writer
// that has not closed the file yet) is read to the end of the file. A channel
// the file does not have gives a Wav that is not ok.
Wav ParseWav(const QByteArray& bytes, int channel = 0);
Wav ReadWav(const QString& path, int channel = 0);

// The sound of a media file as the ffmpeg program decodes it, untouched (no
// mixing, no resampling): the reference a player's output is measured against.
Wav DecodeSound(const QString& mediaPath, int channel = 0);

// The strongest frequency in samples[begin, begin + count) between fromHz and
// toHz, to about 0.5 Hz; 0 when the span is empty or silent.
double DominantFrequency(const std::vector<float>& samples, int sampleRate, size_t begin, size_t count,
                         double fromHz = 50.0, double toHz = 4000.0);

// Root mean square of samples[begin, begin + count).
double Rms(const std::vector<float>& samples, size_t begin, size_t count);

// The steady tones of a recording in the order they sound: the dominant
// frequency of each window of windowSec, silent windows left out, runs of at
// least minWindows windows within `tolerance` (relative) of each other
// collapsed into one entry (their median). Short transitions vanish.
std::vector<double> ToneSequence(const Wav& wav, double windowSec = 0.2, int minWindows = 3,
                                 double tolerance = 0.03);

// Copies `source` into `target` piece by piece on a timer, like a download:
// `initialBytes` at start(), then `chunkBytes` every `intervalMs` until
// `stopAtBytes` (or the whole file) has been written; `finished` then fires.
// The pace holds when ticks come late: a late tick writes every chunk due.
class GrowingFile : public QObject {
    Q_OBJECT
public:
    GrowingFile(QString source, QString target, QObject* parent = nullptr);
    void setInitialBytes(qint64 bytes) { m_initial = bytes; }
    void setChunk(qint64 bytes, int intervalMs) { m_chunk = bytes; m_timer.setInterval(intervalMs); }
    void setStopAt(qint64 bytes) { m_stopAt = bytes; }  // < 0: the whole source
    bool start();            // false when the source cannot be read or the target written
    qint64 written() const { return m_written; }
    qint64 sourceSize() const { return m_data.size(); }
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void finished();

private:
    qint64 limit() const;
    void writeUpTo(qint64 end);

    QString m_source;
    QString m_target;
    QByteArray m_data;
    qint64 m_initial = 0;
    qint64 m_chunk = 64 * 1024;
    qint64 m_stopAt = -1;
    qint64 m_written = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

}  // namespace testmedia
