#pragma once
// Makes the demo videos with the ffmpeg program, one at a time, and keeps them
// in a cache folder: WMV2 video and WMA2 audio in ASF, the song's title on a
// plain background with a running clock, and a steady 440 Hz tone so that a
// key shift can be heard and measured.
#include "DemoPages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class QTimer;

namespace demo {

class VideoMaker : public QObject {
    Q_OBJECT
public:
    // `done` gets the path of the finished video, or an empty path and a reason.
    using Done = std::function<void(const QString& path, const QString& error)>;

    VideoMaker(QString cacheDir, int seconds, QString ffmpeg, QObject* parent = nullptr);
    ~VideoMaker() override;

    QString cacheDir() const { return m_cacheDir; }
    // The cache file name of a variant: code, type, length and a short hash of
    // the title, so a changed catalogue or length never serves a stale video.
    QString fileName(const DemoSong& song, const QString& type) const;
    // The video, made first when it is not in the cache yet. `done` runs later
    // (never inside this call), and only while `context` is alive.
    void request(const DemoSong& song, const QString& type, QObject* context, Done done);

    // The ffmpeg arguments for one video (no shell is involved); public for tests.
    static QStringList FfmpegArguments(const QString& textFile, const QString& output, int seconds, int kbps,
                                       const QString& fontFile);
    // A CJK font file for the titles, or empty when none is installed.
    static QString FindFont();

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };
    struct Job {
        QString name;
        DemoSong song;
        QString type;
        QList<Waiter> waiters;
        bool withText = true;
    };

    void startNext();
    void finish(bool ok, const QString& error);
    void removeTemporaries();

    QString m_cacheDir;
    int m_seconds;
    QString m_ffmpeg;
    QString m_font;
    QList<Job> m_queue;  // front is running when m_process is set
    QProcess* m_process = nullptr;
    QTimer* m_watchdog = nullptr;
    QString m_partPath;
    QString m_textPath;
};

}  // namespace demo
