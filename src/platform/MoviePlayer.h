#pragma once
// The movie player control: the player engine (a .wmv file that may still be
// growing, volume, key shift, a progress value and the start and end events)
// in a widget that draws its frames and reports the mouse. libmpv is included
// only by the engine's sources: PlayerEngine.cpp and MoviePlayerMpv.h/.cpp.
#include <QOpenGLWidget>
#include <QString>

namespace platform {

class PlayerEngine;

class MoviePlayer : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MoviePlayer(QWidget* parent = nullptr);
    ~MoviePlayer() override;

    void Init();                       // creates the player; once, first thing
    void setStartupFlagOff(bool on);   // start-up switches of the control
    void setStartupFlagOn(bool on);

    // Hundredths of a decibel: 0 full, -10000 silent. Reads back as written.
    void setVolume(int hundredthsDb);
    int Volume() const;

    void setFileName(const QString& path);
    QString FileName() const;

    // Whole semitones -12..12, tempo kept; applies at once and to later files.
    void SetKey(int semitones);

    void Play();   // plays FileName from its start
    void Stop();   // stops; raises no PlayEnd

    // Non-zero exactly while a file plays.
    double PlayProgress() const;
    // The file of the last Play() has been opened and played (it may have
    // ended or been stopped since); false while it opens and when it could
    // not be played at all.
    bool FilePlayed() const;
    void SetVideoSize(int widthPx, int heightPx);

    // Tears the engine down; called before the window goes away (also by the destructor).
    void Shutdown();

signals:
    // Playback stopped at the end of the data in the file (also a file that was
    // still growing). Raised after the event drain, so a handler may nest waits
    // and start the next file.
    void PlayEnd();
    void Status(int code1, int code2, const QString& text);
    void Click();
    void DblClick();
    // Positions in twips (15 per pixel) from the control's top-left corner.
    void MouseDown(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void onFrameReady();
    void closeRenderer();

    PlayerEngine* m_engine;
    // The GL context's teardown hook; it must not outlive the player.
    QMetaObject::Connection m_contextGone;
    bool m_afterDoubleClick = false;
    bool m_startupFlagOff = false;
    bool m_startupFlagOn = false;
};

}  // namespace platform
