#pragma once
// The old toolkit's codes that the window's mouse and key handlers receive:
// button 1 left, 2 right, 4 middle (or-ed for a move with several held);
// shift 1, ctrl 2, alt 4.
#include <Qt>

namespace platform {

int ButtonCode(Qt::MouseButtons buttons);
int ShiftCode(Qt::KeyboardModifiers modifiers);

}  // namespace platform
