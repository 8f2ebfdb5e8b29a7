/*
 * Converts slider values to thumb pixels and mouse pixels back to values, both through the step
 * size from OneIncrement, so drawing and dragging agree. Nothing is stored between calls. A mouse
 * value can lie outside 0..Max and has to pass ClampValue before ThumbPosition.
 */
#include "player/SliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace slidergeometry {

namespace {

// Nearest integer, a half going to the even neighbour.
int Nearest(double value) {
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace

int TrackEnd(const Layout& layout) {
    return (layout.horizontal ? layout.width : layout.height) - 1;
}

int TrackLen(const Layout& layout) {
    if (layout.horizontal) return layout.width - (layout.bigThumb ? 30 : 15);
    return layout.height - (layout.bigThumb ? 30 : 10);
}

double OneIncrement(const Layout& layout) {
    if (layout.max <= 0) return 0.0;
    const int len = TrackLen(layout);
    int pixels = 0;
    // Small thumb, width 115, Max 100: 104 pixels give 1.04 per step, so value 100 puts the
    // 9-pixel thumb at 105 to 113, just inside last pixel 114.
    if (layout.horizontal) pixels = layout.bigThumb ? len - 2 : len + 4;
    else pixels = layout.bigThumb ? len - 22 : len - 1;
    // A control shorter than its thumb has no track to move along.
    if (pixels <= 0) return 0.0;
    return static_cast<double>(pixels) / layout.max;
}

int ClampValue(int value, int max) {
    if (value > max) value = max;
    if (value < 0) value = 0;
    return value;
}

QPoint ThumbPosition(const Layout& layout, int value) {
    const double inc = OneIncrement(layout);
    if (layout.horizontal) {
        if (layout.bigThumb) return {Nearest(value * inc), 1};
        return {Nearest(value * inc + 1), 1};
    }
    const int max = std::max(layout.max, 0);
    const int y = Nearest((max - value) * inc);
    return {1, layout.bigThumb ? y : y + 1};
}

int ToInt16(double value) {
    // NaN would slip through the clamp, and converting it to int is undefined.
    if (std::isnan(value)) return 0;
    return Nearest(std::clamp(value, -32768.0, 32767.0));
}

int ValueFromMouse(const Layout& layout, double x, double y) {
    const double inc = OneIncrement(layout);
    if (inc <= 0.0) return 0;
    const double c = layout.bigThumb ? 15.0 : 5.0;  // about half the thumb, so its middle follows the mouse
    if (layout.horizontal) {
        const float steps = static_cast<float>((x - c) / inc);
        return ToInt16(steps);
    }
    const float steps = static_cast<float>((y - c) / inc);
    // Steps count down from the top, where Max lies: at 1 pixel per step and Max 99, y 25 with the
    // small thumb gives 99 - 20 = 79.
    return ToInt16(static_cast<double>(layout.max) - static_cast<double>(steps));
}

QVector<int> TickPositions(int trackEnd, int spacing) {
    QVector<int> ticks;
    // A trackEnd of 20 with spacing 5 gives 2, 7, 12, 17; below 4 there are no ticks.
    for (int t = 2; t <= trackEnd - 2; t += spacing) {
        ticks.append(t);
        if (spacing <= 0) break;  // the same tick again and again: once is enough
    }
    return ticks;
}

int HalfMarkFirstLine(int trackEnd) {
    // Both 113 and 114 give 56.
    return static_cast<int>(std::ceil(trackEnd / 2.0 - 1.0));
}

}  // namespace slidergeometry
