// The player window: design, layout, full screen, dragging, the idle prompt,
// the focus hand-back and the end of the program.
#include "player/Form2.h"
#include "core/DesignFont.h"

#include "core/Config.h"
#include "mainwindow/Form1.h"
#include "core/Shared.h"
#include "core/Volume.h"
#include "platform/PlaceTwips.h"
#include "core/modIniEdit.h"
#include "core/modTeminateProcess.h"
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "platform/ProgramEnd.h"
#include "player/Pictures.h"
#include "player/PlayerLayout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

using namespace playerdesign;

namespace {

QTimer* MakeTimer(QObject* owner, int intervalMs) {
    auto* timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    return timer;
}

QPushButton* MakePictureButton(QWidget* parent, const QPixmap& picture, int widthTwips, int heightTwips) {
    auto* button = new QPushButton(parent);
    button->setIcon(picture);
    button->setIconSize(picture.size());
    button->resize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: black; border: none; }"));
    return button;
}

void PlaceTwipsRect(QWidget* widget, const QRect& twips) {
    PlaceTwips(widget, twips.x(), twips.y(), twips.width(), twips.height());
}

}  // namespace

Form2::Form2(Form1* mainWindow, QWidget* parent) : QWidget(parent), m_Form1(mainWindow) {
    setWindowTitle(QStringLiteral("カラオケプレーヤー"));
    // Borderless and without a taskbar button.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(TwipsToPixels(kWindowWidth), TwipsToPixels(kWindowHeight));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));

    MoviePlayer1 = new platform::MoviePlayer(this);
    MoviePlayer1->setMouseTracking(true);

    Label2 = new QLabel(this);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette labelColours = Label2->palette();
    labelColours.setColor(QPalette::WindowText, QColor(255, 255, 0));
    labelColours.setColor(QPalette::Window, Qt::black);
    Label2->setPalette(labelColours);
    Label2->setAutoFillBackground(true);
    QFont labelFont(DesignFontFamily());
    labelFont.setPointSize(24);
    Label2->setFont(labelFont);
    Label2->resize(TwipsToPixels(kLabelWidth), TwipsToPixels(kLabelHeight));
    Label2->setMouseTracking(true);
    Label2->installEventFilter(this);
    // The message label lies beneath the video: it is seen only while the video is hidden.
    Label2->stackUnder(MoviePlayer1);

    Animation1 = new platform::Animation(this);
    Animation1->resize(TwipsToPixels(kAnimationWidth), TwipsToPixels(kAnimationHeight));

    for (int i = 0; i < 26; ++i) Image1[i] = KeyIndicatorPicture(i);
    Image2[0] = FullScreenPicture(false);
    Image2[1] = FullScreenPicture(true);

    Command1[0] = MakePictureButton(this, KeyDownPicture(), kKeyButtonWidths[0], kKeyButtonHeight);
    Command1[1] = MakePictureButton(this, Image1[25], kKeyButtonWidths[1], kKeyButtonHeight);
    Command1[2] = MakePictureButton(this, KeyUpPicture(), kKeyButtonWidths[2], kKeyButtonHeight);
    for (int i = 0; i < 3; ++i) {
        Command1[i]->hide();
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    Command2 = MakePictureButton(this, MainWindowPicture(), kMainButtonWidth, kMainButtonHeight);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    Command3 = MakePictureButton(this, Image2[0], kFullScreenWidth, kFullScreenHeight);
    Command3->hide();
    connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
    cmdDummy = new QPushButton(QStringLiteral("cmdDummy"), this);
    PlaceTwips(cmdDummy, 0, -1000, 1815, 300);
    connect(cmdDummy, &QPushButton::clicked, this, &Form2::cmdDummy_Click);

    Timer2 = MakeTimer(this, 500);
    timMessage = MakeTimer(this, 3000);
    timMessage2 = MakeTimer(this, 1000);
    timWindowState = MakeTimer(this, 1500);
    Timer3 = MakeTimer(this, 400);
    Timer4 = MakeTimer(this, 500);
    Timer1 = MakeTimer(this, 3000);
    connect(Timer2, &QTimer::timeout, this, &Form2::Timer2_Timer);
    connect(timMessage, &QTimer::timeout, this, &Form2::timMessage_Timer);
    connect(timMessage2, &QTimer::timeout, this, &Form2::timMessage2_Timer);
    connect(timWindowState, &QTimer::timeout, this, &Form2::timWindowState_Timer);
    connect(Timer3, &QTimer::timeout, this, &Form2::Timer3_Timer);
    connect(Timer4, &QTimer::timeout, this, &Form2::Timer4_Timer);
    connect(Timer1, &QTimer::timeout, this, &Form2::Timer1_Timer);
    Timer4->start();

    connect(MoviePlayer1, &platform::MoviePlayer::PlayEnd, this, &Form2::MoviePlayer1_PlayEnd);
    connect(MoviePlayer1, &platform::MoviePlayer::Status, this, [this] { MoviePlayer1_Status(); });
    connect(MoviePlayer1, &platform::MoviePlayer::Click, this, [this] {
        if (Command3->isVisible() && m_LastX <= TwipsToPixels(kFullScreenWidth) * kTwipsPerPixel &&
            m_LastY >= Command3->y() * kTwipsPerPixel)
            FullScreenSwitch();
    });
    connect(MoviePlayer1, &platform::MoviePlayer::DblClick, this, [this] {
        if (m_DblClickLock) return;
        m_DblClickLock = true;
        Timer2->start();
        FullScreenSwitch();
    });
    connect(MoviePlayer1, &platform::MoviePlayer::MouseDown, this,
            [this](int, int, float x, float y) { Form_MouseDown(x, y); });
    connect(MoviePlayer1, &platform::MoviePlayer::MouseMove, this,
            [this](int, int, float x, float y) { Form_MouseMove(x, y); });
    connect(MoviePlayer1, &platform::MoviePlayer::MouseUp, this, [this](int, int, float, float) { Form_MouseUp(); });
}

Form2::~Form2() {
    // mpv goes before its window.
    MoviePlayer1->Shutdown();
}

void Form2::Form_Load() {
    MoviePlayer1->Init();
    MoviePlayer1->setStartupFlagOff(false);
    MoviePlayer1->setStartupFlagOn(true);

    QString volume = ReadIni(QStringLiteral("Play"), QStringLiteral("Volume"));
    if (volume.isEmpty()) {
        volume = QString::number(volume::kDefaultPlay);
        WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), volume);
    }
    // Anything but a whole number 0..100 plays at 90.
    PlayVolume = static_cast<float>(volume::Scaled(volume::FromSetting(volume, volume::kDefaultPlay)));
    MoviePlayer1->setVolume(static_cast<int>(PlayVolume));

    MoviePlayer1->hide();
    Pitch = 0;
    for (QPushButton* button : Command1) button->raise();
    Command2->raise();
    Command2->hide();

    const int heightTwips = height() * kTwipsPerPixel;
    Animation1->move(Animation1->x(), TwipsToPixels(heightTwips / 2.0 - kAnimationHeight / 2.0));
    Animation1->Open(ProgramFolder() + QStringLiteral("/preloader.avi"));
    Animation1->hide();
}

void Form2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Form2::Form_Resize() {
    const PlayerLayout layout = ComputePlayerLayout(width() * kTwipsPerPixel, height() * kTwipsPerPixel);
    PlaceTwipsRect(MoviePlayer1, layout.player);
    MoviePlayer1->SetVideoSize(layout.videoWidthPx, layout.videoHeightPx);
    for (int i = 0; i < 3; ++i) {
        PlaceTwipsRect(Command1[i], layout.keyButtons[i]);
        Command1[i]->raise();
        Command1[i]->show();
    }
    PlaceTwipsRect(Command2, layout.mainWindowButton);
    PlaceTwipsRect(Animation1, layout.animation);
    PlaceTwipsRect(Label2, layout.messageLabel);
    PlaceTwipsRect(Command3, layout.fullScreenButton);
    m_Form1->timFocus->start();
}

bool Form2::Maximised() const {
    return m_FullScreen || isMaximized();
}

void Form2::FullScreenSwitch() {
    if (isMinimized()) return;
    // The window sizes itself: a borderless window gets no help from a window
    // manager, and there may be none at all.
    if (Maximised()) {
        m_FullScreen = false;
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setGeometry(m_NormalGeometry);
        Command3->setIcon(Image2[0]);
        Command3->setIconSize(Image2[0].size());
    } else {
        m_NormalGeometry = geometry();
        m_FullScreen = true;
        if (QScreen* screen = this->screen()) setGeometry(screen->geometry());
        Command3->setIcon(Image2[1]);
        Command3->setIconSize(Image2[1].size());
    }
}

void Form2::Command3_Click() {
    FullScreenSwitch();
}

void Form2::Timer2_Timer() {
    m_DblClickLock = false;
    Timer2->stop();
}

void Form2::Form_MouseDown(float x, float y) {
    if (Maximised()) return;
    m_DragX = static_cast<int>(std::nearbyint(x));
    m_DragY = static_cast<int>(std::nearbyint(y));
    m_Dragging = true;
}

void Form2::Form_MouseMove(float x, float y) {
    if (!Maximised() && m_Dragging)
        move(pos() + QPoint(TwipsToPixels(x - m_DragX), TwipsToPixels(y - m_DragY)));
    if (x != m_LastX || y != m_LastY) {
        Command3->show();
        timWindowState->start();
    }
    m_LastX = x;
    m_LastY = y;
}

void Form2::Form_MouseUp() {
    if (!Maximised()) m_Dragging = false;
    m_Form1->timFocus->start();
}

void Form2::timWindowState_Timer() {
    timWindowState->stop();
    Command3->hide();
}

bool Form2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2) {
        // The label's own handlers; its mouse events never reach the window's
        // (the window's mouse-down would take the drag origin in its own
        // coordinates, and its double-click would switch full screen).
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QPointF at = static_cast<QMouseEvent*>(event)->position() * kTwipsPerPixel;
            Label2_MouseDown(static_cast<float>(at.x()), static_cast<float>(at.y()));
            return true;
        }
        case QEvent::MouseMove: {
            const QPointF at = static_cast<QMouseEvent*>(event)->position() * kTwipsPerPixel;
            Label2_MouseMove(static_cast<float>(at.x()), static_cast<float>(at.y()));
            return true;
        }
        case QEvent::MouseButtonRelease:
            Label2_MouseUp();
            return true;
        case QEvent::MouseButtonDblClick:
            // The label has no double-click of its own.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form2::Label2_MouseDown(float x, float y) {
    Form_MouseDown(x, y);
}

void Form2::Label2_MouseMove(float x, float y) {
    // The message label drags the window too, but only in the normal state.
    if (!Maximised() && !isMinimized() && m_Dragging)
        move(pos() + QPoint(TwipsToPixels(x - m_DragX), TwipsToPixels(y - m_DragY)));
}

void Form2::Label2_MouseUp() {
    if (!Maximised()) m_Dragging = false;
}

void Form2::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position() * kTwipsPerPixel;
    Form_MouseDown(static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void Form2::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position() * kTwipsPerPixel;
    Form_MouseMove(static_cast<float>(at.x()), static_cast<float>(at.y()));
}

void Form2::mouseReleaseEvent(QMouseEvent*) {
    Form_MouseUp();
}

void Form2::mouseDoubleClickEvent(QMouseEvent*) {
    FullScreenSwitch();
}

void Form2::timMessage_Timer() {
    if (RandomPlaying) return;
    MoviePlayer1->hide();
    Label2->setText(QStringLiteral("　　選曲してください"));
    Label2->show();
    timMessage2->start();
}

void Form2::timMessage2_Timer() {
    Label2->hide();
    timMessage2->stop();
}

void Form2::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_Form1->timFocus->start();
}

void Form2::Command2_Click() {
    m_Form1->setWindowState(m_Form1->windowState() & ~Qt::WindowMinimized);
    m_Form1->show();
    Command2->hide();
}

void Form2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Default button: the focused button takes Enter, else cmdDummy.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused && focused->window() == this && focused != cmdDummy)
            focused->click();
        else
            cmdDummy_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form2::cmdDummy_Click() {
    m_Form1->Command18_Click(0);
}

void Form2::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void Form2::Form_Unload() {
    TerminateProcessByTitle(DownloaderProcessTitle());
    MoviePlayer1->Shutdown();
    platform::EndProgramNow(0);
}
