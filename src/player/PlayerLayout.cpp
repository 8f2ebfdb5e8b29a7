#include "player/PlayerLayout.h"

#include "platform/Twips.h"

using namespace playerdesign;

PlayerLayout ComputePlayerLayout(int W, int H) {
    PlayerLayout layout;
    layout.player = QRect(0, 0, W, H);
    layout.videoWidthPx = TwipsToPixels(W);
    layout.videoHeightPx = TwipsToPixels(H);

    // Key buttons from the right edge leftwards along the bottom.
    const int top = H - kKeyButtonHeight;
    const int left2 = W - kKeyButtonWidths[2];
    const int left1 = left2 - kKeyButtonWidths[1];
    const int left0 = left1 - kKeyButtonWidths[0];
    layout.keyButtons[0] = QRect(left0, top, kKeyButtonWidths[0], kKeyButtonHeight);
    layout.keyButtons[1] = QRect(left1, top, kKeyButtonWidths[1], kKeyButtonHeight);
    layout.keyButtons[2] = QRect(left2, top, kKeyButtonWidths[2], kKeyButtonHeight);

    layout.mainWindowButton = QRect(left0 - kMainButtonWidth - 50, top, kMainButtonWidth, kMainButtonHeight);

    // Animation and message label as one centred row.
    const int animationLeft = (W - (kAnimationWidth + kLabelWidth)) / 2;
    layout.animation = QRect(animationLeft, H / 2 - kAnimationHeight / 2, kAnimationWidth, kAnimationHeight);
    layout.messageLabel = QRect(animationLeft + kAnimationWidth, H / 2 - kLabelHeight / 2, kLabelWidth, kLabelHeight);

    layout.fullScreenButton = QRect(0, H - kFullScreenHeight, kFullScreenWidth, kFullScreenHeight);
    return layout;
}
