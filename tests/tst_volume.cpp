// The main window's volume panel on the real windows with real libmpv: the
// volume button, the slider under the mouse, the mute button and how each
// mode's stored volume comes back. Songs play from the cache, so no network.
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "mainwindow/Form1.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "player/Pictures.h"
#include "player/Slider.h"
#include "support/TestWindows.h"
#include "support/RealInput.h"
#include "support/TestEnv.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <memory>

namespace {

const QString kLink = QStringLiteral("streaming.php?code=5551&amp;type=B0000");
const QString kCacheName = QStringLiteral("code=5551type=B0000.wmv");

QString Stored(const QString& section) {
    return ReadIni(section, QStringLiteral("Volume"));
}

QImage IconImage(const QPushButton* button) {
    return button->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Picture(bool muted) {
    return SpeakerPicture(muted).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Where a press sets `value` on the 182-pixel big-thumb slider (1.5 pixels a step).
QPoint SliderPoint(int value) {
    return QPoint(15 + value * 3 / 2, 10);
}

}  // namespace

class TestVolume : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> main;
    Form2* player = nullptr;
    QString clip;

    int playerVolume() const { return player->MoviePlayer1->Volume(); }

    void openPanel() {
        if (main->Picture1->isHidden()) main->cmdAudio_Click();
        QVERIFY(main->Picture1->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }

private slots:
    void initTestCase() {
        clip = testmedia::ToneVideo(30.0, 440);
        QVERIFY(!clip.isEmpty());
    }

    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        player = MakeWindows(main, true);  // the player window's load stores [Play] Volume 90
        QVERIFY(player);
        QVERIFY(SettleSaveFolder(*env));
        QVERIFY(QFile::copy(clip, SaveFolder + QStringLiteral("/complete/") + kCacheName));
        WriteIni(QStringLiteral("Download"), QStringLiteral("UseCache"), QStringLiteral("1"));
    }

    void cleanup() {
        player = nullptr;
        main.reset();
        env.reset();
    }

    void volumeButtonOpensAndCloses() {
        QVERIFY(main->Picture1->isHidden());
        player->MoviePlayer1->setVolume(-950);
        QSignalSpy changes(main->Slider1, &Slider::Change);
        main->cmdAudio->click();
        QVERIFY(main->Picture1->isVisible());
        QCOMPARE(main->Slider1->Value(), 90);  // 90.5, the half to the even neighbour
        QCOMPARE(changes.count(), 0);
        QCOMPARE(PlayVolume, -1000.0f);
        QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("90"));
        QCOMPARE(playerVolume(), -950);
        main->cmdAudio->click();
        QVERIFY(main->Picture1->isHidden());
    }

    void sliderScale_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("scaled");
        QTest::newRow("100") << 100 << 0;
        QTest::newRow("90") << 90 << -1000;
        QTest::newRow("0") << 0 << -10000;
    }
    void sliderScale() {
        QFETCH(int, value);
        QFETCH(int, scaled);
        openPanel();
        WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("50"));
        QTest::mousePress(main->Slider1, Qt::LeftButton, Qt::NoModifier, SliderPoint(value));
        QTest::mouseRelease(main->Slider1, Qt::LeftButton, Qt::NoModifier, SliderPoint(value));
        QCOMPARE(main->Slider1->Value(), value);
        QCOMPARE(playerVolume(), scaled);
        QCOMPARE(PlayVolume, float(scaled));
        QCOMPARE(Stored(QStringLiteral("Play")), QString::number(value));
    }

    // The remote address lies across the panel's lower part; a real click
    // there must reach the open panel, not the label.
    void panelTakesClicksOverTheAddress_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("slider, lower rows") << QStringLiteral("slider");
        QTest::newRow("mute button, lower half") << QStringLiteral("mute");
    }
    void panelTakesClicksOverTheAddress() {
        QFETCH(QString, control);
        RealInput mouse;
        QVERIFY(mouse.isOpen());
        main->lblIP->setText(QStringLiteral("http://192.0.2.1:88"));
        openPanel();
        QTRY_COMPARE_WITH_TIMEOUT(mouse.windowNamed(main->windowTitle()), main->geometry(), 60000);
        const bool slider = control == QLatin1String("slider");
        QWidget* target = slider ? static_cast<QWidget*>(main->Slider1) : main->cmdMute;
        const QPoint local = slider ? QPoint(SliderPoint(30).x(), target->height() - 2)
                                    : QPoint(target->width() / 2, target->height() * 3 / 4);
        QVERIFY(main->lblIP->geometry().contains(target->mapTo(main.get(), local)));

        mouse.click(target->mapToGlobal(local));

        if (slider) {
            QTRY_COMPARE_WITH_TIMEOUT(main->Slider1->Value(), 30, 60000);
            QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("30"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(main->Muted(), 60000);
            QCOMPARE(playerVolume(), -10000);
        }
    }

    // The open panel is opaque: the address beneath it never shows through,
    // between the mute button and the slider nor across "ランダム再生中".
    // What the screen shows of the panel is the same with and without an
    // address beneath it.
    void panelHidesTheAddress_data() {
        QTest::addColumn<bool>("randomPlay");
        QTest::newRow("slider") << false;
        QTest::newRow("random play") << true;
    }
    void panelHidesTheAddress() {
        QFETCH(bool, randomPlay);
        if (randomPlay) {
            RandomPlaying = true;
            main->Slider1->hide();  // as random play leaves it: "ランダム再生中" uncovered
        }
        main->lblIP->clear();
        openPanel();
        QScreen* screen = main->screen();
        // The panel's place inside the window (its last row lies outside it).
        const QRect panel = main->Picture1->geometry() & main->rect();
        const QPoint onScreen = main->mapToGlobal(panel.topLeft());
        // What the screen shows of the panel's place, once the display holds
        // what the window paints there now.
        const auto shown = [&] {
            const QImage painted = main->grab(panel).toImage().convertToFormat(QImage::Format_RGB32);
            QImage grabbed;
            const bool caughtUp = QTest::qWaitFor(
                [&] {
                    grabbed = screen->grabWindow(0, onScreen.x(), onScreen.y(), panel.width(), panel.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
                    return grabbed == painted;
                },
                60000);
            return caughtUp ? grabbed : QImage();
        };
        const QImage without = shown();
        QVERIFY(!without.isNull());
        QImage black(without.size(), without.format());
        black.fill(Qt::black);
        QVERIFY2(without != black, "the panel is on the screen");
        main->lblIP->setText(QStringLiteral("http://192.0.2.123:65535"));
        QVERIFY(main->lblIP->geometry().intersects(panel));
        QCOMPARE(shown(), without);
        // Beneath the closed panel the address is there to be seen.
        main->cmdAudio_Click();
        const QImage closed = shown();
        QVERIFY(!closed.isNull() && closed != without);
    }

    void everyMoveIsStored() {
        openPanel();
        QTest::mousePress(main->Slider1, Qt::LeftButton, Qt::NoModifier, SliderPoint(40));
        WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("x"));
        // A move with the left button held that keeps the value still writes it.
        QMouseEvent move(QEvent::MouseMove, QPointF(SliderPoint(40)) + QPointF(0.3, 2),
                         main->Slider1->mapToGlobal(QPointF(SliderPoint(40))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(main->Slider1, &move);
        QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("40"));
        QTest::mouseRelease(main->Slider1, Qt::LeftButton, Qt::NoModifier, SliderPoint(40));
    }

    void sliderDoesNothingDuringRandomPlay() {
        openPanel();
        RandomPlaying = true;
        player->MoviePlayer1->setVolume(-3500);
        QTest::mouseClick(main->Slider1, Qt::LeftButton, Qt::NoModifier, SliderPoint(20));
        QCOMPARE(main->Slider1->Value(), 20);
        QCOMPARE(playerVolume(), -3500);
        QCOMPARE(PlayVolume, -1000.0f);
        QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("90"));
    }

    void panelDuringRandomPlay() {
        // Random play hides the slider; the panel still takes the player's volume.
        RandomPlaying = true;
        main->Slider1->hide();
        player->MoviePlayer1->setVolume(-3500);
        main->cmdAudio_Click();
        QVERIFY(main->Label9->isVisible());
        QVERIFY(main->Slider1->isHidden());
        QCOMPARE(main->Slider1->Value(), 65);
        QCOMPARE(PlayVolume, -1000.0f);
        QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("90"));
    }

    void muteAndPanel() {
        QVERIFY(IconImage(main->cmdMute) == Picture(false));
        openPanel();
        main->cmdMute->click();
        QVERIFY(main->Muted());
        QCOMPARE(playerVolume(), -10000);
        QVERIFY(IconImage(main->cmdMute) == Picture(true));
        QCOMPARE(PlayVolume, -1000.0f);
        QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("90"));
        // Opened after muting, the panel shows what the player plays at.
        main->cmdAudio_Click();
        main->cmdAudio_Click();
        QCOMPARE(main->Slider1->Value(), 0);
        QCOMPARE(PlayVolume, -1000.0f);
        QCOMPARE(Stored(QStringLiteral("Play")), QStringLiteral("90"));

        WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("70"));
        main->cmdMute->click();
        QVERIFY(!main->Muted());
        QCOMPARE(playerVolume(), -3000);
        QCOMPARE(PlayVolume, -3000.0f);
        QVERIFY(IconImage(main->cmdMute) == Picture(false));
    }

    void unmuteReadsTheStoredVolumeOfTheMode_data() {
        QTest::addColumn<bool>("random");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("scaled");
        QTest::newRow("normal 70") << false << QStringLiteral("70") << -3000;
        QTest::newRow("random 40") << true << QStringLiteral("40") << -6000;
        // A hand-edited settings file: the mode's default, the text left as it is.
        QTest::newRow("normal, not a number") << false << QStringLiteral("loud") << -1000;
        QTest::newRow("random, not a number") << true << QStringLiteral("loud") << -3500;
        QTest::newRow("normal, above 100") << false << QStringLiteral("250") << -1000;
        QTest::newRow("random, empty") << true << QString() << -3500;
    }
    void unmuteReadsTheStoredVolumeOfTheMode() {
        QFETCH(bool, random);
        QFETCH(QString, stored);
        QFETCH(int, scaled);
        const QString section = random ? QStringLiteral("Randomplay") : QStringLiteral("Play");
        WriteIni(section, QStringLiteral("Volume"), stored);
        RandomPlaying = random;
        RandomVolume = -2000;
        openPanel();
        main->cmdMute_Click();
        main->cmdMute_Click();
        QCOMPARE(playerVolume(), scaled);
        if (random) {
            QCOMPARE(RandomVolume, scaled);
            QCOMPARE(PlayVolume, -1000.0f);  // the normal volume stays
        } else {
            QCOMPARE(PlayVolume, float(scaled));
            QCOMPARE(RandomVolume, -2000);
        }
        QCOMPARE(Stored(section), stored);
    }

    void mutedThenASongStarts() {
        openPanel();
        main->cmdMute_Click();
        QCOMPARE(playerVolume(), -10000);
        CurrentCode = kLink;
        main->Text2->setText(QStringLiteral("曲 [歌手]"));
        main->Command1_Click();  // from the cache, at once
        QCOMPARE(player->MoviePlayer1->FileName(), SaveFolder + QStringLiteral("/complete/") + kCacheName);
        QCOMPARE(playerVolume(), -1000);  // the song plays at PlayVolume
        QVERIFY(IconImage(main->cmdMute) == Picture(true));
        WriteIni(QStringLiteral("Play"), QStringLiteral("Volume"), QStringLiteral("55"));
        main->cmdMute_Click();  // counts as un-muting: the stored volume again
        QCOMPARE(playerVolume(), -4500);
        QVERIFY(IconImage(main->cmdMute) == Picture(false));
        player->MoviePlayer1->Stop();
    }
};

QTEST_MAIN(TestVolume)
#include "tst_volume.moc"
