#pragma once
// The movie player control: a widget over libmpv that plays a .wmv file that
// may still be growing, with volume, key shift, a progress value and an end
// event. Nothing else in the program includes libmpv.
#include <QOpenGLWidget>
#include <QString>

struct mpv_handle;
struct mpv_render_context;

namespace platform {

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
    void SetVideoSize(int widthPx, int heightPx);

    // Tears mpv down; called before the window goes away (also by the destructor).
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
    struct Impl;
    Impl* d = nullptr;
};

// The loading animation: opens a clip once and loops it while visible. Like a
// control of its own it keeps the mouse: presses, double-clicks and moves over
// it never reach the window behind it.
class Animation : public QWidget {
    Q_OBJECT
public:
    explicit Animation(QWidget* parent = nullptr);
    ~Animation() override;
    void Open(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Impl;
    Impl* d = nullptr;
};

}  // namespace platform
