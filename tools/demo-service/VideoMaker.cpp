#include "VideoMaker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace demo {
namespace {

constexpr int kAudioKbps = 64;
constexpr int kMaxMakeMs = 180000;

// A path that can stand inside a filter graph without any escaping.
bool PlainPath(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    return plain.match(path).hasMatch();
}

}  // namespace

VideoMaker::VideoMaker(QString cacheDir, int seconds, QString ffmpeg, QObject* parent)
    : QObject(parent),
      m_cacheDir(std::move(cacheDir)),
      m_seconds(seconds),
      m_ffmpeg(std::move(ffmpeg)),
      m_font(FindFont()) {
    QDir().mkpath(m_cacheDir);
    removeTemporaries();
}

VideoMaker::~VideoMaker() {
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        QFile::remove(m_partPath);
        QFile::remove(m_textPath);
    }
}

QString VideoMaker::FindFont() {
    const QStringList candidates = {
        QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"),
        QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"),
        QStringLiteral("/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc"),
        QStringLiteral("/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc"),
        QStringLiteral("/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc"),
    };
    for (const QString& path : candidates)
        if (QFileInfo::exists(path)) return path;
    return {};
}

QString VideoMaker::fileName(const DemoSong& song, const QString& type) const {
    return QStringLiteral("%1_%2_%3s_%4.wmv")
        .arg(song.code, type)
        .arg(m_seconds)
        .arg(Fnv1a(song.title + u'\t' + song.singer), 8, 16, QLatin1Char('0'));
}

QStringList VideoMaker::FfmpegArguments(const QString& textFile, const QString& output, int seconds, int kbps,
                                        const QString& fontFile) {
    // Bigger pictures for higher rates, and grain on the background so the
    // encoder has something to spend the bits on: the file then comes out at
    // roughly the variant's bit rate, which matters for buffering times.
    QString size = QStringLiteral("480x360");
    int grain = 24;
    if (kbps <= 300) {
        size = QStringLiteral("320x240");
        grain = 8;
    } else if (kbps >= 1000) {
        size = QStringLiteral("640x480");
    }
    const int videoKbps = std::max(100, kbps - kAudioKbps);
    const QString duration = QString::number(std::max(1, seconds));

    QString video = QStringLiteral("[0:v]noise=alls=%1:allf=t+u").arg(grain);
    if (!textFile.isEmpty()) {
        const QString font = PlainPath(fontFile) ? QStringLiteral("fontfile=") + fontFile + u':' : QString();
        // The title comes from a file and is drawn without expansion, so no
        // character of it can act as filter syntax or a %{} expression.
        video += QStringLiteral(",drawtext=") + font + QStringLiteral("textfile=") + textFile +
                 QStringLiteral(":expansion=none:fontcolor=white:fontsize=h/13:line_spacing=12"
                                ":x=(w-text_w)/2:y=(h-text_h)/2");
        video += QStringLiteral(",drawtext=") + font +
                 QStringLiteral("text='%{pts\\:hms}':fontcolor=yellow:fontsize=h/18:x=10:y=h-th-10");
    }
    video += QStringLiteral("[v]");

    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("color=c=0x1d2b53:s=%1:r=15:d=%2").arg(size, duration),
            QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + duration,
            QStringLiteral("-filter_complex"), video,
            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("1:a"),
            QStringLiteral("-c:v"), QStringLiteral("wmv2"), QStringLiteral("-b:v"), QStringLiteral("%1k").arg(videoKbps),
            // A one-second rate buffer keeps even short videos near the rate.
            QStringLiteral("-maxrate"), QStringLiteral("%1k").arg(videoKbps),
            QStringLiteral("-bufsize"), QStringLiteral("%1k").arg(videoKbps),
            QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kAudioKbps),
            QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-f"), QStringLiteral("asf"), output};
}

void VideoMaker::request(const DemoSong& song, const QString& type, QObject* context, Done done) {
    const QString name = fileName(song, type);
    const QString path = m_cacheDir + u'/' + name;
    if (QFileInfo(path).size() > 0) {
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, this, [guard, done, path]() {
            if (guard) done(path, QString());
        });
        return;
    }
    for (Job& job : m_queue) {
        if (job.name == name) {
            job.waiters.append({context, std::move(done)});
            return;
        }
    }
    Job job;
    job.name = name;
    job.song = song;
    job.type = type;
    job.waiters.append({context, std::move(done)});
    m_queue.append(std::move(job));
    if (!m_process) QTimer::singleShot(0, this, &VideoMaker::startNext);
}

void VideoMaker::startNext() {
    if (m_process || m_queue.isEmpty()) return;
    Job& job = m_queue.first();
    const QString finalPath = m_cacheDir + u'/' + job.name;
    if (QFileInfo(finalPath).size() > 0) {  // another service on this cache made it meanwhile
        finish(true, QString());
        return;
    }
    // Names unique to this process, so services sharing one cache folder never
    // write the same file; the finished video is renamed into place at once.
    const QString stem = QStringLiteral("%1.part-%2").arg(job.name).arg(QCoreApplication::applicationPid());
    m_partPath = m_cacheDir + u'/' + stem;
    m_textPath = m_cacheDir + u'/' + stem + QStringLiteral(".txt");
    QString textName;
    if (job.withText) {
        QFile text(m_textPath);
        if (text.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            text.write((job.song.title + u'\n' + job.song.singer + u'\n' + VariantLabel(job.type)).toUtf8());
            text.close();
            textName = QFileInfo(m_textPath).fileName();
        }
    }

    m_process = new QProcess(this);
    m_process->setWorkingDirectory(m_cacheDir);  // the text file is named relative to it
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // ffmpeg must not outlive the service, whatever way the service ends.
    m_process->setChildProcessModifier([]() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        const QByteArray err = m_process ? m_process->readAllStandardError().trimmed() : QByteArray();
        const bool ok = status == QProcess::NormalExit && code == 0 && QFileInfo(m_partPath).size() > 0;
        finish(ok, ok ? QString() : QStringLiteral("ffmpeg failed (%1): %2").arg(code).arg(QString::fromLocal8Bit(err)));
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false, QStringLiteral("cannot start %1").arg(m_ffmpeg));
    });
    m_watchdog = new QTimer(this);
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, [this]() {
        if (m_process) m_process->kill();  // finished() follows and reports the failure
    });
    m_watchdog->start(kMaxMakeMs);
    m_process->start(m_ffmpeg,
                     FfmpegArguments(textName, m_partPath, m_seconds, VariantKbps(job.type), m_font));
}

void VideoMaker::finish(bool ok, const QString& error) {
    if (m_watchdog) {
        m_watchdog->stop();
        m_watchdog->deleteLater();
        m_watchdog = nullptr;
    }
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    if (m_queue.isEmpty()) return;
    Job& job = m_queue.first();
    const QString finalPath = m_cacheDir + u'/' + job.name;
    QFile::remove(m_textPath);
    if (ok && !m_partPath.isEmpty() && QFileInfo(m_partPath).size() > 0) {
        if (!QFile::rename(m_partPath, finalPath)) QFile::remove(m_partPath);  // a twin got there first
    } else {
        QFile::remove(m_partPath);
    }
    m_partPath.clear();
    m_textPath.clear();

    const bool made = QFileInfo(finalPath).size() > 0;
    if (!made && job.withText) {
        // A build of ffmpeg without drawtext or a broken font: a video without
        // the title still lets the player work.
        job.withText = false;
        QTimer::singleShot(0, this, &VideoMaker::startNext);
        return;
    }
    const QList<Waiter> waiters = job.waiters;
    m_queue.removeFirst();
    for (const Waiter& w : waiters)
        if (w.context) w.done(made ? finalPath : QString(), made ? QString() : error);
    QTimer::singleShot(0, this, &VideoMaker::startNext);
}

void VideoMaker::removeTemporaries() {
    // Left-overs of a service that was killed while ffmpeg ran; an hour is far
    // longer than any video takes, so a twin's running job is never touched.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList parts =
        QDir(m_cacheDir).entryInfoList({QStringLiteral("*.part-*")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& part : parts)
        if (part.lastModified() < old) QFile::remove(part.absoluteFilePath());
}

}  // namespace demo
