#pragma once
// Places a control by its designed geometry in twips, as the window designer
// stored it.
#include "platform/Twips.h"

#include <QWidget>

inline void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}
