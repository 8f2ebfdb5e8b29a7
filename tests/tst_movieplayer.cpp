// The movie player control in a real window: the engine's events and progress
// through the control, its picture drawn (also when it is shown only after the
// file has started), mouse events in twips, and the loading animation. The
// engine's own rules are tested without a window in tst_engine.
#include "platform/Animation.h"
#include "platform/MoviePlayer.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using platform::MoviePlayer;

namespace {

constexpr int kEndTimeoutMs = 60000;

// A window like the player window, with the control filling it.
struct PlayerWindow {
    QWidget window;
    MoviePlayer* player = nullptr;

    explicit PlayerWindow(bool showPlayer = true) {
        window.resize(320, 180);
        window.setStyleSheet(QStringLiteral("background: black"));
        player = new MoviePlayer(&window);
        player->setGeometry(0, 0, 320, 180);
        player->setVisible(showPlayer);
        window.show();
    }
};

// Non-black share of a picture; the test pattern is colourful.
double LitShare(const QImage& image) {
    if (image.isNull())
        return 0.0;
    qint64 lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qGray(image.pixel(x, y)) > 40)
                ++lit;
    return double(lit) / ((image.height() + 3) / 4 * ((image.width() + 3) / 4));
}

// Paint events a widget has had.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

}  // namespace

class TestMoviePlayer : public QObject {
    Q_OBJECT

private:
    TestEnv m_env;
    QTemporaryDir m_out;
    QString m_tone440Long;  // 3 s

private slots:
    void initTestCase();
    void init() { qputenv("VELMORA_MPV_OPTIONS", "ao=null"); }

    void aSongThroughTheControl();
    void videoIsDrawn_data();
    void videoIsDrawn();
    void mouseEventsInTwips_data();
    void mouseEventsInTwips();
    void doubleClick();
    void shutdownWithoutInit();

    void animationLoopsWhileVisible();
    void animationWithoutClipShowsNothing();
};

void TestMoviePlayer::initTestCase() {
    QVERIFY(m_out.isValid());
    m_tone440Long = testmedia::ToneVideo(3.0, 440);
    QVERIFY(!m_tone440Long.isEmpty());
}

// The control carries the engine's values and events while it draws the
// picture: the volume and file name read back, Status once the song plays,
// progress while it plays, one PlayEnd, and nothing playing afterwards.
void TestMoviePlayer::aSongThroughTheControl() {
    PlayerWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy ends(w.player, &MoviePlayer::PlayEnd);
    QSignalSpy status(w.player, &MoviePlayer::Status);
    w.player->setVolume(-1234);
    w.player->Init();
    QCOMPARE(w.player->Volume(), -1234);
    w.player->setFileName(m_tone440Long);
    QCOMPARE(w.player->FileName(), m_tone440Long);
    double progressInEnd = -1;
    connect(w.player, &MoviePlayer::PlayEnd, this, [&] { progressInEnd = w.player->PlayProgress(); });
    w.player->Play();
    QVERIFY(w.player->PlayProgress() != 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, kEndTimeoutMs);
    QCOMPARE(status.at(0), (QVariantList{1, 0, QStringLiteral("Playing")}));
    QTRY_VERIFY_WITH_TIMEOUT(w.player->PlayProgress() > 1.0 || !ends.isEmpty(), kEndTimeoutMs);
    QCOMPARE(ends.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, kEndTimeoutMs);
    QCOMPARE(progressInEnd, 0.0);
    QCOMPARE(status.count(), 1);
    QCOMPARE(w.player->PlayProgress(), 0.0);
}

void TestMoviePlayer::videoIsDrawn_data() {
    QTest::addColumn<bool>("shownBeforePlay");
    QTest::newRow("shown before play") << true;
    // The player window shows the control only once the song has started.
    QTest::newRow("shown after start") << false;
}

void TestMoviePlayer::videoIsDrawn() {
    QFETCH(bool, shownBeforePlay);
    PlayerWindow w(shownBeforePlay);
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy status(w.player, &MoviePlayer::Status);
    w.player->Init();
    w.player->setFileName(m_tone440Long);
    w.player->Play();
    QTRY_VERIFY_WITH_TIMEOUT(status.count() == 1, kEndTimeoutMs);
    if (!shownBeforePlay) {
        QCOMPARE(LitShare(w.player->grabFramebuffer()), 0.0);
        w.player->show();
    }
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(w.player->grabFramebuffer()) > 0.5, kEndTimeoutMs);
    w.player->Stop();
}

void TestMoviePlayer::mouseEventsInTwips_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("buttonCode");
    QTest::addColumn<int>("shiftCode");
    QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << 1 << 0;
    QTest::newRow("right with shift") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << 2 << 1;
    QTest::newRow("middle with ctrl+alt")
        << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << 4 << 6;
}

void TestMoviePlayer::mouseEventsInTwips() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, buttonCode);
    QFETCH(int, shiftCode);
    PlayerWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.player->Init();
    QSignalSpy down(w.player, &MoviePlayer::MouseDown);
    QSignalSpy up(w.player, &MoviePlayer::MouseUp);
    QSignalSpy move(w.player, &MoviePlayer::MouseMove);
    QSignalSpy click(w.player, &MoviePlayer::Click);

    // Moves as the window system delivers them, at once: the display's pointer
    // is not moved, so no move can come late or be taken for where it already was.
    QWindow* window = w.window.windowHandle();
    QVERIFY(window);
    QTest::mouseMove(window, w.player->mapTo(&w.window, QPoint(40, 40)));
    QTest::mouseMove(window, w.player->mapTo(&w.window, QPoint(7, 9)));
    QVERIFY(!move.isEmpty());
    QCOMPARE(move.last().at(0).toInt(), 0);
    QCOMPARE(move.last().at(2).toFloat(), 105.f);
    QCOMPARE(move.last().at(3).toFloat(), 135.f);

    QTest::mouseClick(w.player, button, modifiers, QPoint(10, 20));
    QCOMPARE(down.count(), 1);
    QCOMPARE(up.count(), 1);
    for (const QList<QVariant>& args : {down.at(0), up.at(0)}) {
        QCOMPARE(args.at(0).toInt(), buttonCode);
        QCOMPARE(args.at(1).toInt(), shiftCode);
        QCOMPARE(args.at(2).toFloat(), 150.f);
        QCOMPARE(args.at(3).toFloat(), 300.f);
    }
    QCOMPARE(click.count(), button == Qt::LeftButton ? 1 : 0);
}

void TestMoviePlayer::doubleClick() {
    PlayerWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QSignalSpy click(w.player, &MoviePlayer::Click);
    QSignalSpy dbl(w.player, &MoviePlayer::DblClick);
    QTest::mouseClick(w.player, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseDClick(w.player, Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(click.count(), 1);
}

void TestMoviePlayer::shutdownWithoutInit() {
    auto w = std::make_unique<PlayerWindow>();
    w->player->SetKey(3);
    w->player->setVolume(-500);
    w->player->Stop();
    QCOMPARE(w->player->PlayProgress(), 0.0);
    w->player->Shutdown();
    w->player->Shutdown();
    w.reset();  // the destructor after an explicit shutdown
    PlayerWindow never;
    Q_UNUSED(never);  // destroyed without Init or Shutdown
}

void TestMoviePlayer::animationLoopsWhileVisible() {
    QWidget window;
    window.resize(200, 150);
    window.setStyleSheet(QStringLiteral("background: black"));
    auto* anim = new platform::Animation(&window);
    QCOMPARE(anim->size(), QSize(121, 105));
    anim->Open(BuiltProgram(QStringLiteral("preloader.avi")));
    anim->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    anim->show();
    // One lit dot goes round: the picture changes from frame to frame.
    QTRY_VERIFY_WITH_TIMEOUT(LitShare(anim->grab().toImage()) > 0.0, 5000);
    QSet<QByteArray> frames;
    QElapsedTimer clock;
    clock.start();
    // However slowly the machine draws: as long as the clip loops, new frames come.
    while (clock.elapsed() < 60000 && frames.size() < 4) {
        const QImage image = anim->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        frames.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
        QTest::qWait(60);
    }
    QVERIFY2(frames.size() >= 4, qPrintable(QString::number(frames.size())));
    anim->hide();
    QTest::qWait(100);
}

void TestMoviePlayer::animationWithoutClipShowsNothing() {
    QWidget window;
    auto* anim = new platform::Animation(&window);
    PaintCount painted(anim);
    anim->Open(m_out.filePath(QStringLiteral("no-such-clip.avi")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window system has had it painted: what it painted is all black.
    QTRY_VERIFY(painted.count() > 0);
    QCOMPARE(LitShare(anim->grab().toImage()), 0.0);
    anim->Open(QString());
}

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
