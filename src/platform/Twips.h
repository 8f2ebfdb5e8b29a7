#pragma once
// Window geometry is designed in twips; the screen has 15 twips per pixel.
#include <cmath>

inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel, a half going to the even neighbour.
inline int TwipsToPixels(double twips) {
    return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel));
}

// Positions reported to the windows' handlers, in twips.
inline float PixelsToTwips(double pixels) {
    return static_cast<float>(pixels * kTwipsPerPixel);
}
