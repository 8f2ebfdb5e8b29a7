#pragma once
// The pictures of the player window's buttons and the main window's toolbar,
// drawn at the sizes of the window's design.
#include <QPixmap>

// Key indicator for index 0..24 (key index - 12), and the neutral picture at 25.
QPixmap KeyIndicatorPicture(int index);
QPixmap KeyDownPicture();        // 28 x 26
QPixmap KeyUpPicture();          // 29 x 27
QPixmap MainWindowPicture();     // 131 x 32
QPixmap FullScreenPicture(bool maximised);  // 48 x 32 normal, 51 x 32 maximised
QPixmap SettingsPicture();       // toolbar, 19 x 19
QPixmap HelpPicture();           // toolbar, 19 x 19
QPixmap SpeakerPicture(bool muted);  // 32 x 32
