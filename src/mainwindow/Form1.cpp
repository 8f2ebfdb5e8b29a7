#include "mainwindow/Form1.h"

#include "mainwindow/ClickLabel.h"
#include "mainwindow/PlainLineEdit.h"
#include "platform/PlaceTwips.h"
#include "platform/Inet.h"
#include "player/Form2.h"
#include "player/Pictures.h"
#include "player/Slider.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

QLabel* MakeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAutoFillBackground(false);
    return label;
}

// A toolbar picture button of 375 x 375 twips.
QPushButton* MakePictureButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIconSize(QSize(19, 19));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

Form1::Form1(QWidget* parent, quint16 remotePort) : QWidget(parent), m_RemotePort(remotePort) {
    BuildControls();
}

Form1::~Form1() {
    qApp->removeEventFilter(this);
    // The player window (and mpv inside it) goes first.
    m_Form2.reset();
    // Closing the window moves the focus among its controls once this part of
    // the object is gone: their signals must not reach it any more.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void Form1::BuildControls() {
    setWindowTitle(QStringLiteral("Velmora Player           v2.2.3"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(TwipsToPixels(13980), TwipsToPixels(4440));
    move(0, 0);
    setMouseTracking(true);

    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, QColor(255, 255, 0));
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, QColor(255, 255, 0));
    setPalette(p);
    setAutoFillBackground(true);
    // Yellow on black like the labels; the boxes keep a thin sunken frame so they can be seen.
    // (A style sheet replaces the palette's colours for every class it touches,
    // so the plain labels, frames and option buttons are named here too; the
    // labels used as buttons keep their own palette for the red flash.)
    setStyleSheet(QStringLiteral(".QLabel, QGroupBox, QRadioButton { color: #ffff00; }"
                                 "QLineEdit, QListWidget { color: #ffff00; background: #000000;"
                                 " border: 1px solid #808080; }"
                                 "QListWidget::item:selected { color: #000000; background: #ffff00; }"
                                 // The volume panel and its label are opaque: the address lies
                                 // beneath the open panel and must not show through.
                                 "#Picture1, #Picture1 QLabel { background: #000000; }"));

    Label1 = MakeLabel(QStringLiteral("検索語句"), this);
    PlaceTwips(Label1, 120, 240, 1215, 375);

    Text1 = new SearchBox(this);
    PlaceTwips(Text1, 1440, 120, 2895, 495);

    Label7 = new ClickLabel(QStringLiteral("Clear"), this);
    PlaceTwips(Label7, 4440, 120, 1215, 375);

    Frame2 = new QGroupBox(this);
    PlaceTwips(Frame2, 1440, 600, 1815, 615);
    Option1[0] = new QRadioButton(QStringLiteral("曲名"), Frame2);
    Option1[1] = new QRadioButton(QStringLiteral("歌手"), Frame2);
    PlaceTwips(Option1[0], 120, 240, 795, 300);
    PlaceTwips(Option1[1], 960, 240, 795, 300);
    Option1[0]->setChecked(true);

    Frame3 = new QGroupBox(this);
    PlaceTwips(Frame3, 3360, 600, 2295, 615);
    Option2[0] = new QRadioButton(QStringLiteral("前方一致"), Frame3);
    Option2[1] = new QRadioButton(QStringLiteral("部分一致"), Frame3);
    PlaceTwips(Option2[0], 120, 240, 1080, 300);
    PlaceTwips(Option2[1], 1200, 240, 1080, 300);
    Option2[0]->setChecked(true);

    cmdSetting = MakePictureButton(this);
    PlaceTwips(cmdSetting, 240, 720, 375, 375);
    cmdSetting->setToolTip(QStringLiteral("設定"));
    Command20 = MakePictureButton(this);
    PlaceTwips(Command20, 600, 720, 375, 375);
    Command20->setToolTip(QStringLiteral("ヘルプ"));
    cmdAudio = MakePictureButton(this);
    PlaceTwips(cmdAudio, 960, 720, 375, 375);
    cmdAudio->setToolTip(QStringLiteral("音量"));
    cmdSetting->setIcon(SettingsPicture());
    Command20->setIcon(HelpPicture());
    cmdAudio->setIcon(SpeakerPicture(false));
    connect(cmdSetting, &QPushButton::clicked, this, &Form1::cmdSetting_Click);
    connect(cmdAudio, &QPushButton::clicked, this, &Form1::cmdAudio_Click);
    connect(Command20, &QPushButton::clicked, this, &Form1::Command20_Click);

    Frame1 = new QWidget(this);
    PlaceTwips(Frame1, 240, 1200, 5415, 2775);
    Frame1->setMouseTracking(true);
    BuildKanaPanel();

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    PlaceTwips(Picture1, 240, 3840, 3735, 615);
    cmdMute = new QPushButton(Picture1);
    PlaceTwips(cmdMute, 0, 0, 495, 495);
    cmdMute->setIcon(SpeakerPicture(false));
    cmdMute->setIconSize(QSize(32, 32));
    cmdMute->setFocusPolicy(Qt::NoFocus);
    connect(cmdMute, &QPushButton::clicked, this, &Form1::cmdMute_Click);
    Label9 = MakeLabel(QStringLiteral("ランダム再生中"), Picture1);
    Label9->setToolTip(QStringLiteral("ランダム再生曲の音量は設定画面上で調整してください"));
    PlaceTwips(Label9, 600, 120, 2730, 335);
    Slider1 = new Slider(Picture1);
    // Its design values: horizontal, big thumb, black, no groove; 0..100.
    Slider1->ReadProperties({{QStringLiteral("Style"), 1},
                             {QStringLiteral("BackColor"), 0},
                             {QStringLiteral("ButSz"), 1},
                             {QStringLiteral("CenterLine"), false}});
    PlaceTwips(Slider1, 600, 120, 2730, 335);
    connect(Slider1, &Slider::Change, this, &Form1::Slider1_Change);
    Picture1->hide();

    lblIP = MakeLabel(QString(), this);
    PlaceTwips(lblIP, 240, 4080, 3375, 255);
    QFont bold = lblIP->font();
    bold.setBold(true);
    lblIP->setFont(bold);
    // The address lies across the lower part of the volume panel: the open
    // panel must take the clicks there.
    Picture1->raise();

    Label8 = new ClickLabel(QStringLiteral("▼"), this);
    PlaceTwips(Label8, 4080, 4080, 255, 255);
    Label2 = new ClickLabel(QStringLiteral("音程±0"), this);
    PlaceTwips(Label2, 4320, 4080, 1095, 255);
    Label3 = new ClickLabel(QStringLiteral("▲"), this);
    PlaceTwips(Label3, 5400, 4080, 255, 255);
    connect(Label8, &ClickLabel::clicked, this, &Form1::Label8_Click);
    connect(Label2, &ClickLabel::clicked, this, &Form1::Label2_Click);
    connect(Label3, &ClickLabel::clicked, this, &Form1::Label3_Click);

    List1 = new QListWidget(this);
    PlaceTwips(List1, 5760, 120, 8175, 3195);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->viewport()->setMouseTracking(true);
    // A search can list tens of thousands of lines: measuring each one's width
    // would hold the window for seconds. Lines are one text row each, and like
    // the list box of old a line longer than the list is cut at its edge.
    List1->setUniformItemSizes(true);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Text2 = new PlainLineEdit(this);
    PlaceTwips(Text2, 5760, 3360, 3615, 390);
    Text2->setReadOnly(true);

    Label5 = MakeLabel(QStringLiteral("次"), this);
    PlaceTwips(Label5, 9600, 3360, 495, 255);

    Label6 = new ClickLabel(QStringLiteral("Play/Skip >>>"), this);
    PlaceTwips(Label6, 5760, 3840, 3615, 375);

    List2 = new QListWidget(this);
    PlaceTwips(List2, 9960, 3360, 3855, 1020);

    txtDummy = new PlainLineEdit(this);
    // The controls that take the focus away from the search box have no input
    // method; the box itself switches it on (Text1_GotFocus).
    List1->setAttribute(Qt::WA_InputMethodEnabled, false);
    List2->setAttribute(Qt::WA_InputMethodEnabled, false);
    PlaceTwips(txtDummy, 9240, 6000, 495, 270);

    Command1 = new QPushButton(QStringLiteral("Play"), this);
    PlaceTwips(Command1, 9960, 6000, 1215, 375);
    Command1->hide();
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    MPop1 = new QMenu(QStringLiteral("ポップアップメニュー"), this);
    MDelete = MPop1->addAction(QStringLiteral("削除(&D)"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    timFocus = new QTimer(this);
    timFocus->setInterval(1000);
    connect(timFocus, &QTimer::timeout, this, &Form1::timFocus_Timer);
    timFocus->start();

    Inet1 = new platform::Inet(this);
    Inet2 = new platform::Inet(this);
    Inet3 = new platform::Inet(this);
    Inet4 = new platform::Inet(this);
    Inet5 = new platform::Inet(this);

    connect(Label7, &ClickLabel::clicked, this, &Form1::Label7_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Label6, &ClickLabel::clicked, this, &Form1::Label6_Click);
    connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });
    connect(MDelete, &QAction::triggered, this, &Form1::MDelete_Click);
    connect(Text1, &SearchBox::GotFocus, this, &Form1::Text1_GotFocus);
    connect(Text1, &SearchBox::LostFocus, this, &Form1::Text1_LostFocus);

    // Key preview, the default button, the mouse-move wake-ups and the queue's
    // mouse-up are all seen here, once, before the control that has the focus.
    qApp->installEventFilter(this);
}
