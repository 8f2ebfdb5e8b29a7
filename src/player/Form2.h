#pragma once
// The player window: a borderless black window whose whole area is the movie
// player, with the key buttons, the main-window button, the full-screen button,
// the message label and the loading animation in front of it.
#include <QPixmap>
#include <QVector>
#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class QTimer;
class Form1;
namespace platform {
class MoviePlayer;
class Animation;
}  // namespace platform

class Form2 : public QWidget {
    Q_OBJECT
public:
    explicit Form2(Form1* mainWindow, QWidget* parent = nullptr);
    ~Form2() override;

    // ---- window (player/Form2.cpp) ----
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void Command2_Click();
    void Command3_Click();
    void cmdDummy_Click();
    void timMessage_Timer();
    void timMessage2_Timer();
    void timWindowState_Timer();
    void Timer2_Timer();
    // Full screen (the maximised state), also where no window manager keeps it.
    bool Maximised() const;

    // ---- key control (player/Form2_Key.cpp) ----
    void PitchDown();
    void PitchUp();
    void PitchZero();
    void Command1_Click(int Index);
    void Timer3_Timer();

    // ---- end of song and idle watchdog (playback/Form2_SongEnd.cpp) ----
    void MoviePlayer1_PlayEnd();
    void MoviePlayer1_Status();
    void Timer4_Timer();
    void Timer1_Timer();

    // ---- controls ----
    platform::MoviePlayer* MoviePlayer1 = nullptr;
    QLabel* Label2 = nullptr;                 // message label
    platform::Animation* Animation1 = nullptr;
    std::array<QPushButton*, 3> Command1{};   // key down, key display, key up
    QPushButton* Command2 = nullptr;          // brings back the main window
    QPushButton* Command3 = nullptr;          // full-screen switch
    QPushButton* cmdDummy = nullptr;          // default button, above the visible area
    std::array<QPixmap, 2> Image2;            // full-screen button: normal, maximised
    std::array<QPixmap, 26> Image1;           // key indicator pictures, (25) neutral
    QTimer* Timer2 = nullptr;                 // double-click guard, 500 ms
    QTimer* timMessage = nullptr;             // idle prompt on, 3000 ms
    QTimer* timMessage2 = nullptr;            // idle prompt off, 1000 ms
    QTimer* timWindowState = nullptr;         // hides the full-screen button, 1500 ms
    QTimer* Timer3 = nullptr;                 // key display reset, 400 ms
    QTimer* Timer4 = nullptr;                 // busy poll, 500 ms
    QTimer* Timer1 = nullptr;                 // idle watchdog, 3000 ms

    // ---- members ----
    bool m_Dragging = false;
    int m_DragX = 0;
    int m_DragY = 0;
    float m_LastX = 0;
    float m_LastY = 0;
    bool m_DblClickLock = false;
    int m_IdleTicks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void FullScreenSwitch();
    void SetPitch(int semitones);  // the key change shared by PitchDown, PitchUp and PitchZero
    void Form_MouseDown(float x, float y);
    void Form_MouseMove(float x, float y);
    void Form_MouseUp();
    void Label2_MouseDown(float x, float y);
    void Label2_MouseMove(float x, float y);
    void Label2_MouseUp();
    bool IsDownloadComplete();
    bool IsRandomDownloadComplete();

    Form1* m_Form1;
    bool m_FullScreen = false;
    QRect m_NormalGeometry;
};
