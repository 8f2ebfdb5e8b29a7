// The owner-drawn Slider: its arithmetic as tables, then the real control
// under Xvfb: what it draws (pixel by pixel at a few points), the mouse rule
// and what setting its properties from code does.
#include "player/Slider.h"
#include "player/SliderGeometry.h"
#include "player/SliderPictures.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using slidergeometry::Layout;

namespace {

// QImage::pixel returns the alpha byte too, so these constants match only fully opaque pixels; a
// see-through pixel of the same colour would fail the comparison.
constexpr QRgb kDark = 0xFF404040;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kLightGrey = 0xFFE0E0E0;

// Takes the length along the track and fixes the size across it at 22. A vertical layout therefore
// puts `length` into the height, and the tables need only one length column for both orientations.
Layout MakeLayout(bool horizontal, bool big, int max, int length) {
    Layout layout;
    layout.horizontal = horizontal;
    layout.bigThumb = big;
    layout.max = max;
    layout.width = horizontal ? length : 22;
    layout.height = horizontal ? 22 : length;
    return layout;
}

// The main window's volume slider: horizontal, big thumb, black, no groove.
void MakeVolumeSlider(Slider& slider) {
    // These four keys are the ones designValuesAndPersistence expects back from WriteProperties. A
    // property added here must be added to that list too.
    slider.ReadProperties({{QStringLiteral("Style"), 1},
                           {QStringLiteral("BackColor"), 0},
                           {QStringLiteral("ButSz"), 1},
                           {QStringLiteral("CenterLine"), false}});
    // The width of 182 is what makes the numbers below round: 182 less 32, over 100 steps, is 1.5
    // pixels a step. The offset from the window's corner is why the window grabs further down add
    // slider->pos().
    slider.setGeometry(40, 20, 182, 22);
}

// Delivers the event straight to the widget and returns once it is handled, so the caller can
// check the result on the next line. Points outside the widget and odd pairs of `button` and
// `held` also get through this way. For a move `button` is Qt::NoButton and only `held` tells
// which buttons are down.
void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

// Qt Test runs the private slots, with init() and cleanup() around each one and around each row of
// its _data table. The arithmetic tests call the slidergeometry functions directly and never touch
// the control; the later ones drive the slider built by init() through its setters or SendMouse,
// then look at Value(), the Change signal and the pixels of Image().
class TestSlider : public QObject {
    Q_OBJECT

private:
    // Owns the slider, which is its child widget.
    std::unique_ptr<QWidget> window;
    // Only borrowed from `window`; it must not be deleted here or used after the window is gone.
    Slider* slider = nullptr;

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(300, 300);
        QPalette p = window->palette();
        // Pure red occurs in neither the slider's greys nor its black, so a red pixel in a grab of
        // the window can only be the background showing through.
        p.setColor(QPalette::Window, QColor(255, 0, 0));
        window->setPalette(p);
        window->setAutoFillBackground(true);
        // Made before the window is shown, so it appears together with it. Sliders that a test
        // adds later need a show() of their own.
        slider = new Slider(window.get());
        MakeVolumeSlider(*slider);
        window->show();
        // If the window is not exposed, the failure here keeps the test function from running at
        // all.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() {
        // Cleared first, because resetting the window deletes the slider with it.
        slider = nullptr;
        window.reset();
    }

    // ---- arithmetic ----

    void thumbPosition_data() {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("big");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("value");
        QTest::addColumn<QPoint>("corner");
        // 182 pixels, big thumb: (182 - 32) / 100 = 1.5 pixels a step.
        QTest::newRow("big H 0") << true << true << 100 << 182 << 0 << QPoint(0, 1);
        // 50 steps of 1.5 pixels are 75.
        QTest::newRow("big H 50") << true << true << 100 << 182 << 50 << QPoint(75, 1);
        QTest::newRow("big H 100") << true << true << 100 << 182 << 100 << QPoint(150, 1);
        // 1.5 goes to 2 here and 4.5 goes to 4 in the next row. Only the pair pins down the
        // rounding: half up would give 2 and 5, cutting off would give 1 and 4.
        QTest::newRow("big H 1, half to even") << true << true << 100 << 182 << 1 << QPoint(2, 1);
        QTest::newRow("big H 3, half to even") << true << true << 100 << 182 << 3 << QPoint(4, 1);
        // Small thumb: (182 - 11) / 100 = 1.71, one pixel in.
        QTest::newRow("small H 0") << true << false << 100 << 182 << 0 << QPoint(1, 1);
        // The one pixel margin plus 100 steps of 1.71 gives 172.
        QTest::newRow("small H 100") << true << false << 100 << 182 << 100 << QPoint(172, 1);
        // Vertical: Max at the top. Big: (182 - 52) / 100 = 1.3; small: 1.71.
        QTest::newRow("big V max") << false << true << 100 << 182 << 100 << QPoint(1, 0);
        // A vertical slider counts down from Max, so value 0 lies 100 steps of 1.3 below the top,
        // at 130.
        QTest::newRow("big V 0") << false << true << 100 << 182 << 0 << QPoint(1, 130);
        QTest::newRow("small V max") << false << false << 100 << 182 << 100 << QPoint(1, 1);
        QTest::newRow("small V 0") << false << false << 100 << 182 << 0 << QPoint(1, 172);
        // No steps at all: the thumb stays at its start.
        QTest::newRow("max 0") << true << true << 0 << 182 << 0 << QPoint(0, 1);
        // A negative Max counts as no steps. Upright, the start is the top, so the corner stays at
        // y = 0.
        QTest::newRow("max -5 vertical") << false << true << -5 << 182 << 0 << QPoint(1, 0);
        // With 20 pixels for a thumb of 32 the step would be negative, (20 - 32) / 100 = -0.12,
        // and value 100 would land at -12; the expected corner is 0.
        QTest::newRow("shorter than the thumb") << true << true << 100 << 20 << 100 << QPoint(0, 1);
    }
    void thumbPosition() {
        QFETCH(bool, horizontal);
        QFETCH(bool, big);
        QFETCH(int, max);
        QFETCH(int, length);
        QFETCH(int, value);
        QFETCH(QPoint, corner);
        QCOMPARE(slidergeometry::ThumbPosition(MakeLayout(horizontal, big, max, length), value), corner);
    }

    void oneIncrement_data() {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("big");
        QTest::addColumn<int>("max");
        QTest::addColumn<double>("pixels");
        QTest::newRow("H small") << true << false << 100 << 1.71;
        QTest::newRow("H big") << true << true << 100 << 1.5;
        QTest::newRow("V small") << false << false << 100 << 1.71;
        QTest::newRow("V big") << false << true << 100 << 1.3;
        // The free length of 150 pixels is shared by 10 steps instead of 100, hence 15 pixels
        // each.
        QTest::newRow("H big, Max 10") << true << true << 10 << 15.0;
        // Max is the divisor, so 0 has to be caught before the division; a negative Max gives 0 as
        // well.
        QTest::newRow("Max 0") << true << true << 0 << 0.0;
        QTest::newRow("Max -1") << false << false << -1 << 0.0;
    }
    void oneIncrement() {
        QFETCH(bool, horizontal);
        QFETCH(bool, big);
        QFETCH(int, max);
        QFETCH(double, pixels);
        // QCOMPARE allows doubles a tiny relative difference, which 1.71 needs. Against 0.0 that
        // tolerance vanishes, so the rows without steps demand an exact zero.
        QCOMPARE(slidergeometry::OneIncrement(MakeLayout(horizontal, big, max, 182)), pixels);
    }

    void valueFromMouse_data() {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("big");
        QTest::addColumn<int>("max");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("value");
        // The pointer stands for the middle of the thumb, 15 pixels in for the big one: (90 - 15)
        // / 1.5 = 50.
        QTest::newRow("press at 90") << true << true << 100 << QPointF(90, 10) << 50;
        QTest::newRow("thumb middle at the start") << true << true << 100 << QPointF(15, 10) << 0;
        // 0.75 pixels past the middle is half a step and goes to the even 0; the next row has 2.25
        // / 1.5 = 1.5 steps and goes to the even 2.
        QTest::newRow("half step, to even 0") << true << true << 100 << QPointF(15.75, 10) << 0;
        QTest::newRow("one and a half, to even 2") << true << true << 100 << QPointF(17.25, 10) << 2;
        // Outside the control (the mouse is captured): not clamped here.
        QTest::newRow("left of the control") << true << true << 100 << QPointF(-40, 10) << -37;
        // (400 - 15) / 1.5 = 256.67, rounded to 257 although Max is 100. Bringing it into range is
        // the job of ClampValue.
        QTest::newRow("right of the control") << true << true << 100 << QPointF(400, 10) << 257;
        // For the small thumb the middle is 5 pixels in, so 30 steps of 1.71 beyond it read as 30.
        QTest::newRow("small thumb") << true << false << 100 << QPointF(5 + 1.71 * 30, 10) << 30;
        QTest::newRow("vertical top") << false << true << 100 << QPointF(10, 15) << 100;
        // 15 pixels above the thumb's top position are 11.54 steps of 1.3 more than Max, so 111.54
        // becomes 112.
        QTest::newRow("vertical above") << false << true << 100 << QPointF(10, 0) << 112;
        // (181 - 15) / 1.3 = 127.69 steps down from 100 gives -27.69, rounded to -28.
        QTest::newRow("vertical bottom") << false << true << 100 << QPointF(10, 181) << -28;
        QTest::newRow("vertical small middle") << false << false << 100 << QPointF(10, 5 + 1.71 * 25) << 75;
        // Without steps there is nothing to divide by, and each point reads as 0, as in the next
        // row with a negative Max.
        QTest::newRow("Max 0") << true << true << 0 << QPointF(90, 10) << 0;
        QTest::newRow("Max -3 vertical") << false << false << -3 << QPointF(10, 90) << 0;
        // Far beyond: held to 16 bits.
        QTest::newRow("16-bit limit") << true << false << 100000 << QPointF(1e9, 10) << 32767;
    }
    void valueFromMouse() {
        QFETCH(bool, horizontal);
        QFETCH(bool, big);
        QFETCH(int, max);
        QFETCH(QPointF, at);
        QFETCH(int, value);
        QCOMPARE(slidergeometry::ValueFromMouse(MakeLayout(horizontal, big, max, 182), at.x(), at.y()), value);
    }

    void clampValue_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("clamped");
        QTest::newRow("inside") << 40 << 100 << 40;
        QTest::newRow("above") << 150 << 100 << 100;
        QTest::newRow("below") << -3 << 100 << 0;
        // With a negative Max the two bounds cross; the lower one wins, so the result is 0 and not
        // -5.
        QTest::newRow("max below 0") << 7 << -5 << 0;
    }
    void clampValue() {
        QFETCH(int, value);
        QFETCH(int, max);
        QFETCH(int, clamped);
        QCOMPARE(slidergeometry::ClampValue(value, max), clamped);
    }

    void ticks_data() {
        QTest::addColumn<int>("trackEnd");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("last");
        // Ticks start at 2 and go on by 5: 2, 7, ... 177 are 36 of them. The next, 182, would be
        // past the end.
        QTest::newRow("182 pixels, spacing 5") << 181 << 5 << 36 << 177;
        // From 2 to 179 there are 178 ticks, which shows where they stop: two short of trackEnd.
        QTest::newRow("spacing 1") << 181 << 1 << 178 << 179;
        // A spacing of 0 would never advance, so the first tick is the only one; the negative
        // spacing below is treated alike.
        QTest::newRow("spacing 0: once") << 181 << 0 << 1 << 2;
        QTest::newRow("spacing -4: once") << 181 << -4 << 1 << 2;
        // The -1 is only a filler: ticks() reads `last` just when a count is expected.
        QTest::newRow("too short") << 3 << 5 << 0 << -1;
    }
    void ticks() {
        QFETCH(int, trackEnd);
        QFETCH(int, spacing);
        QFETCH(int, count);
        QFETCH(int, last);
        const QVector<int> ticks = slidergeometry::TickPositions(trackEnd, spacing);
        QCOMPARE(ticks.size(), count);
        // first() and last() must not be called on an empty vector.
        if (count > 0) {
            QCOMPARE(ticks.first(), 2);
            QCOMPARE(ticks.last(), last);
        }
    }

    // ---- the control ----

    void designValuesAndPersistence() {
        QCOMPARE(slider->size(), QSize(182, 22));
        QCOMPARE(slider->Max(), 100);
        QCOMPARE(slider->TickMarkCnt(), 5);
        QVERIFY(slider->TickMarks());
        // The same 1.5 as in the oneIncrement table, this time through the control's own size and
        // thumb.
        QCOMPARE(slider->OneIncrement(), 1.5);
        // Read with the style before the thumb size: the holder has the small picture.
        QCOMPARE(slider->DraggerSource().size(), QSize(9, 20));
        // A QVariantMap hands out its keys sorted, so the list below is alphabetical whatever
        // order they were written in. Max and TickMarkCnt are not among them.
        const QVariantMap stored = slider->WriteProperties();
        QCOMPARE(stored.keys(), QStringList({QStringLiteral("BackColor"), QStringLiteral("ButSz"),
                                             QStringLiteral("CenterLine"), QStringLiteral("Style")}));
        // A new control of another orientation is laid out across at 22 pixels.
        Slider vertical(window.get());
        // 50 is asked for across and 22 comes out, while the 120 along the track is kept.
        vertical.setGeometry(0, 0, 50, 120);
        vertical.show();
        QCOMPARE(vertical.size(), QSize(22, 120));
    }

    // Setting from code is silent at both ends; Change belongs to the mouse, as the drag tests
    // show.
    void valueFromCodeIsClampedWithoutChange() {
        QSignalSpy changes(slider, &Slider::Change);
        slider->setValue(150);
        QCOMPARE(slider->Value(), 100);
        slider->setValue(-20);
        QCOMPARE(slider->Value(), 0);
        QCOMPARE(changes.count(), 0);
    }

    // setMax neither redraws nor corrects the value at once: the image stays equal and Value()
    // still says 100, above the new Max. The next redraw pulls it down to 50.
    void maxMovesTheThumbAtTheNextRedraw() {
        slider->setValue(100);
        const QImage before = slider->Image();
        slider->setMax(50);
        QCOMPARE(slider->Image(), before);
        QCOMPARE(slider->Value(), 100);
        // Tick marks were on already, so the setter redraws even when its value does not change.
        slider->setTickMarks(true);  // any redraw
        QCOMPARE(slider->Value(), 50);
    }

    void mouse_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("acts");
        QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << int(Qt::RightButton) << false;
        // The left button must be the only one held; a second one beside it switches the mouse
        // rule off.
        QTest::newRow("left with right held") << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton) << false;
        QTest::newRow("middle") << int(Qt::MiddleButton) << int(Qt::MiddleButton) << false;
    }
    void mouse() {
        QFETCH(int, button);
        QFETCH(int, held);
        QFETCH(bool, acts);
        // Starts from a value that neither mouse position gives, so a 10 afterwards means that
        // nothing moved it.
        slider->setValue(10);
        QSignalSpy changes(slider, &Slider::Change);
        SendMouse(slider, QEvent::MouseButtonPress, QPointF(90, 10), Qt::MouseButton(button), Qt::MouseButtons(held));
        // (120 - 15) / 1.5 = 70, where the press before it gave 50. Each of the two events raises
        // its own Change.
        SendMouse(slider, QEvent::MouseMove, QPointF(120, 10), Qt::NoButton, Qt::MouseButtons(held));
        QCOMPARE(slider->Value(), acts ? 70 : 10);
        QCOMPARE(changes.count(), acts ? 2 : 0);
    }

    void dragRaisesChangeEvenWhenTheValueStays() {
        QSignalSpy changes(slider, &Slider::Change);
        SendMouse(slider, QEvent::MouseButtonPress, QPointF(90, 10), Qt::LeftButton, Qt::LeftButton);
        // 75.4 / 1.5 = 50.27 rounds to 50 again, and a horizontal slider ignores y. Three events
        // give three signals for one unchanged value, so receivers must expect repeats.
        SendMouse(slider, QEvent::MouseMove, QPointF(90.4, 12), Qt::NoButton, Qt::LeftButton);
        SendMouse(slider, QEvent::MouseMove, QPointF(90, 3), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(changes.count(), 3);
        QCOMPARE(slider->Value(), 50);
        // Past either end the value is pinned.
        SendMouse(slider, QEvent::MouseMove, QPointF(-60, 10), Qt::NoButton, Qt::LeftButton);
        // -60 reads as -50 steps and 500 as 323; both are clamped before they become the value.
        QCOMPARE(slider->Value(), 0);
        SendMouse(slider, QEvent::MouseMove, QPointF(500, 40), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(slider->Value(), 100);
    }

    void realPressThroughTheWindowSystem() {
        QSignalSpy changes(slider, &Slider::Change);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(90, 10));
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(90, 10));
        QCOMPARE(slider->Value(), 50);
        // The release adds no second Change.
        QCOMPARE(changes.count(), 1);
    }

    void verticalHasMaxAtTheTop() {
        Slider vertical(window.get());
        vertical.setButSz(1);
        vertical.setStyle(0);
        vertical.setGeometry(250, 10, 22, 182);
        vertical.show();
        // y = 2 is ten steps above the thumb's middle at the top and reads as 110, clamped to 100.
        // The move to 180 reads as -27 and is clamped to 0.
        SendMouse(&vertical, QEvent::MouseButtonPress, QPointF(10, 2), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(vertical.Value(), 100);
        SendMouse(&vertical, QEvent::MouseMove, QPointF(10, 180), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(vertical.Value(), 0);
        // The big upright thumb at the top for Max.
        vertical.setValue(100);
        // QImage's comparison also demands equal formats, so the picture is converted first.
        QCOMPARE(vertical.Image().copy(1, 0, 20, 30), BigThumbVPicture().toImage().convertToFormat(QImage::Format_ARGB32));
    }

    void drawsTicksAndThumb() {
        // At Max the thumb covers 150 to 179 and leaves the tick at 52 free.
        slider->setValue(100);
        const QImage image = slider->Image();
        // Tick at t = 52: a dark box three pixels wide with a white line in its middle.
        QCOMPARE(image.pixel(53, 4), kDark);
        QCOMPARE(image.pixel(53, 20), kDark);
        QCOMPARE(image.pixel(54, 4), kDark);
        QCOMPARE(image.pixel(54, 10), kWhite);
        QCOMPARE(image.pixel(55, 12), kDark);
        QCOMPARE(image.pixel(56, 12), qRgb(0, 0, 0));  // background between ticks
        QCOMPARE(image.pixel(54, 3), qRgb(0, 0, 0));   // above the tick
        // The last tick (t = 177) lies under the thumb at 150..179.
        QCOMPARE(image.copy(150, 1, 30, 20),
                 BigThumbHPicture().toImage().convertToFormat(QImage::Format_ARGB32));
        // The box of that tick spans 178 to 180, so one column sticks out past the thumb.
        QCOMPARE(image.pixel(180, 10), kDark);  // the last tick's right edge beside the thumb
        QCOMPARE(image.pixel(181, 10), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(150, 21), qRgb(0, 0, 0));  // below the thumb
        // What the window shows is that image.
        const QImage shown = slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.pixel(54, 10), kWhite);
        QCOMPARE(shown.pixel(150, 10), image.pixel(150, 10));
    }

    void drawsGrooveBorderAndHalfMark() {
        slider->setCenterLine(true);
        slider->setBorder(true);
        slider->setHalfMark(true);
        // Puts the thumb over columns 0 to 29, clear of the columns checked below.
        slider->setValue(0);
        const QImage image = slider->Image();
        const int e = 181;
        // Groove over the ticks: dark channel rows 10 and 13, white row 11, light grey row 12.
        QCOMPARE(image.pixel(60, 10), kDark);
        // Column 60 belongs to the box of the tick at 57, which would be dark here; white proves
        // that the groove is drawn later.
        QCOMPARE(image.pixel(60, 11), kWhite);
        QCOMPARE(image.pixel(60, 12), kLightGrey);
        QCOMPARE(image.pixel(60, 13), kDark);
        QCOMPARE(image.pixel(e - 3, 11), kDark);  // the channel's right end
        // Border: dark top and left, white right and bottom.
        QCOMPARE(image.pixel(100, 0), kDark);
        QCOMPARE(image.pixel(e, 5), kWhite);
        QCOMPARE(image.pixel(100, 21), kWhite);
        // Half-way mark in red, two pixels wide around 90.5, drawn before the groove.
        QCOMPARE(image.pixel(90, 5), qRgb(255, 0, 0));
        // Column 90 is also the right edge of the tick at 87, so red there shows that the mark is
        // painted over the ticks; column 91 is plain background without it.
        QCOMPARE(image.pixel(91, 5), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(92, 5), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(90, 11), kWhite);
    }

    void transparentBackgroundShowsTheWindowBehind() {
        // A background colour that the thumb also has: those thumb pixels vanish too.
        slider->setBackColor(0xCCCCCC);
        slider->setTransparent(true);
        slider->setValue(100);
        const QImage image = slider->Image();
        const QImage thumb = BigThumbHPicture().toImage();
        int thumbHoles = 0;
        // Walks the 30 by 20 thumb picture; its pixel (0, 0) sits at (150, 1) in the slider's
        // image.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                if (thumb.pixel(x, y) == qRgb(0xCC, 0xCC, 0xCC)) {
                    QCOMPARE(qAlpha(image.pixel(150 + x, 1 + y)), 0);
                    ++thumbHoles;
                }
        // Without a single pixel of that colour in the picture, the loop would pass having checked
        // nothing.
        QVERIFY(thumbHoles > 0);
        QCOMPARE(qAlpha(image.pixel(56, 12)), 0);  // between ticks
        QCOMPARE(image.pixel(54, 10), kWhite);    // tick stays

        // Grabbing the window instead of the slider brings in the red behind the transparent
        // pixels.
        const QImage shown = window->grab().toImage();
        const QPoint origin = slider->pos();
        QCOMPARE(shown.pixel(origin + QPoint(56, 12)), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(origin + QPoint(54, 10)), kWhite);
        QCOMPARE(shown.pixel(origin + QPoint(53, 10)), kDark);

        slider->setTransparent(false);
        QCOMPARE(window->grab().toImage().pixel(origin + QPoint(56, 12)), qRgb(0xCC, 0xCC, 0xCC));
    }

    void noStepsAndNoSpacingNeitherFailNorHang() {
        QSignalSpy changes(slider, &Slider::Change);
        // Max is a divisor and the tick spacing is a loop step, so a zero in either could fail or
        // never end.
        slider->setMax(0);
        slider->setTickMarkCnt(0);
        slider->setValue(30);
        QCOMPARE(slider->Value(), 0);
        SendMouse(slider, QEvent::MouseButtonPress, QPointF(90, 10), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(slider->Value(), 0);
        // The press still counts as a change although the value can only be 0; the setValue before
        // it raised none.
        QCOMPARE(changes.count(), 1);
        slider->setMax(-10);
        slider->setTickMarkCnt(-2);
        // Turning the control upright lays it out and draws it again with both values negative.
        slider->setStyle(0);
        QCOMPARE(slider->Value(), 0);
        QVERIFY(!slider->Image().isNull());
    }
};

// Supplies main() with a QApplication. The test class lives in a .cpp file, so moc's output for it
// has to be included below.
QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
