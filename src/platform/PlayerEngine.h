#pragma once
// The player engine: one libmpv core and its rules, without a window. It plays
// a file that may still be growing, keeps the volume and the key, raises Status
// once a file plays and PlayEnd when it ends, and hands its video frames to
// whoever draws them: the movie player widget (OpenGL), the loading animation
// (software), or nobody (vo=null, as the tests run it).
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

// The engine's warnings and libmpv's own error messages.
Q_DECLARE_LOGGING_CATEGORY(lcMpv)

namespace platform {

class PlayerEngine : public QObject {
    Q_OBJECT
public:
    enum class Use {
        Song,  // sound at the set volume and key, progress, end events
        Loop,  // a silent clip played round and round while not paused
    };

    explicit PlayerEngine(Use use, QObject* parent = nullptr);
    ~PlayerEngine() override;

    // Creates the core (once; false when libmpv cannot start). The song core
    // takes its extra options from VELMORA_MPV_OPTIONS.
    bool Init();
    // The renderer, then the core; Init may follow.
    void Shutdown();

    // Hundredths of a decibel: 0 full, -10000 silent. Reads back as written.
    void setVolume(int hundredthsDb);
    int Volume() const;

    void setFileName(const QString& path);
    QString FileName() const;

    // Whole semitones -12..12, tempo kept; applies at once and to later files.
    void SetKey(int semitones);

    void Play();  // plays FileName from its start
    void Stop();  // stops; raises no PlayEnd

    // Non-zero exactly while a file plays (from Play until it ends or stops).
    double PlayProgress() const;
    // The file of the last Play() has been opened and played (it may have
    // ended or been stopped since); false while it opens and when it could
    // not be played at all.
    bool FilePlayed() const;

    // Whether a whole file can be played: a core without sound or picture
    // opens it. Blocks for at most `timeoutMs`; a file still opening by then
    // is given the benefit of the doubt.
    static bool CanPlay(const QString& path, int timeoutMs = 3000);

    // A paused core holds its picture; the state also holds for a later Init.
    void SetPaused(bool paused);

    // ---- video. One renderer at a time. A file that starts without one plays
    // its sound alone; its picture comes back once a renderer opens.
    using GlProcLookup = void* (*)(void* context, const char* name);
    bool OpenGlRenderer(GlProcLookup lookup);  // the GL context current
    bool OpenSoftwareRenderer();
    void CloseRenderer();  // a GL renderer needs its context current
    bool HasRenderer() const;
    // Draws the newest frame; false without a renderer.
    bool RenderGl(int framebuffer, int widthPx, int heightPx);
    bool RenderSoftware(void* pixels, int widthPx, int heightPx, std::size_t stride);  // blue, green, red, unused
    // Takes the newest frame without drawing it and reports it shown, so that
    // playback never waits for a screen that does not show it (a GL
    // renderer's context current).
    void SkipFrame();
    // The last drawn frame is on screen.
    void ReportSwap();

signals:
    // Playback stopped at the end of the data in the file (also a file that was
    // still growing), or the file could not be played. Raised after the event
    // drain, so a handler may nest waits and start the next file.
    void PlayEnd();
    // Once per file, when its playback has started.
    void Status(int code1, int code2, const QString& text);
    // A new frame waits for the renderer.
    void FrameReady();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace platform
