#pragma once
// The Slider's four thumb pictures, four-colour and framed in black.
#include <QPixmap>

QPixmap SmallThumbHPicture();  // DraggerSourceH, 9 x 20: a raised vertical bar
QPixmap SmallThumbVPicture();  // DraggerSourceV, 20 x 9: the same bar lying down
QPixmap BigThumbHPicture();    // DSH, 30 x 20: a textured knob split down its middle
QPixmap BigThumbVPicture();    // DSV, 20 x 30: the same kind of knob standing upright
