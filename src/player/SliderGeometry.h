#pragma once
// Arithmetic of the owner-drawn Slider: where its track ends, how many pixels
// one value step takes, where the thumb goes, which value a mouse position
// means and where the ticks lie. Pixels, (0, 0) at the control's top-left.
//
// A Max of 0 or below, or a track too short to move along, gives 0 pixels per
// step: the thumb then stays at value 0 and a mouse position means 0, so
// nothing ever divides by zero.
#include <QPoint>
#include <QVector>

namespace slidergeometry {

struct Layout {
    bool horizontal = true;  // Style: 0 vertical, anything else horizontal
    bool bigThumb = false;   // ButSz: 0 small thumb, anything else big
    int max = 100;
    int width = 0;           // the control's size in pixels
    int height = 0;
};

// Extent across the track, whatever the length: 335 twips.
inline constexpr int kCrossTwips = 335;

// Last pixel along the track: width - 1 (horizontal) or height - 1 (vertical).
int TrackEnd(const Layout& layout);
// Track length: the length less 15 (horizontal, small thumb), 10 (vertical,
// small thumb) or 30 (big thumb).
int TrackLen(const Layout& layout);

// Pixels per value step; 0 when Max <= 0 or the track leaves no room.
double OneIncrement(const Layout& layout);

// Above Max becomes Max, then below 0 becomes 0 (so a Max below 0 gives 0).
int ClampValue(int value, int max);

// Top-left corner of the thumb picture for a value already clamped.
// Horizontal: 0 at the left; vertical: Max at the top.
QPoint ThumbPosition(const Layout& layout, int value);

// The value a left-button press or move at (x, y) sets, not yet clamped to
// 0..Max but held to the 16-bit range the value is kept in.
int ValueFromMouse(const Layout& layout, double x, double y);

// Tick offsets along the track: 2, 2 + spacing, ... while <= trackEnd - 2.
// A spacing of 0 or below gives the first tick only.
QVector<int> TickPositions(int trackEnd, int spacing);

// The first of the two pixel columns (rows, vertical) of the half-way mark,
// a two-pixel line centred at trackEnd / 2.
int HalfMarkFirstLine(int trackEnd);

// A number held as a 16-bit signed integer: nearest (halves to even), limited
// to -32768..32767; not a number gives 0.
int ToInt16(double value);

}  // namespace slidergeometry
