#pragma once
// Where the player window's controls go for a window of W x H twips.
#include <QRect>

struct PlayerLayout {
    QRect player;                 // the whole window
    int videoWidthPx = 0;         // SetVideoSize arguments
    int videoHeightPx = 0;
    QRect keyButtons[3];          // key down, key display, key up
    QRect mainWindowButton;
    QRect animation;
    QRect messageLabel;
    QRect fullScreenButton;
};

// Design sizes of the controls, in twips.
namespace playerdesign {
inline constexpr int kWindowWidth = 12000;
inline constexpr int kWindowHeight = 6750;
inline constexpr int kKeyButtonWidths[3] = {615, 1335, 615};
inline constexpr int kKeyButtonHeight = 495;
inline constexpr int kMainButtonWidth = 1935;
inline constexpr int kMainButtonHeight = 495;
inline constexpr int kFullScreenWidth = 735;
inline constexpr int kFullScreenHeight = 495;
inline constexpr int kAnimationWidth = 1815;
inline constexpr int kAnimationHeight = 1575;
inline constexpr int kLabelWidth = 9135;
inline constexpr int kLabelHeight = 855;
}  // namespace playerdesign

// All rectangles in twips; the video size in pixels at 15 twips per pixel,
// rounded half to even.
PlayerLayout ComputePlayerLayout(int widthTwips, int heightTwips);
