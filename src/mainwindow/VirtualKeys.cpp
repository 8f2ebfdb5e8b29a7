/*
 * Turns a Qt key and its modifiers into the number that the main window's key handlers compare.
 * Keypad keys are tried first, since Qt gives both sets of digits the same key values and only the
 * modifier tells them apart. What that block doesn't match falls through to the general mapping.
 */
#include "mainwindow/VirtualKeys.h"

namespace virtualkeys {

int FromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        // Keypad 5 becomes kKeypad0 + 5, which runs List1_Click on release; without the modifier
        // the same key gives 48 + 5 = 53.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kKeypad0 + (qtKey - Qt::Key_0);
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return kMultiply;
        case Qt::Key_Plus:
            return kAdd;
        case Qt::Key_Minus:
            return kSubtract;
        // Some keyboard layouts send a comma from the keypad's decimal key.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return kDecimal;
        case Qt::Key_Slash:
            return kDivide;
        default:
            break;  // with Num Lock off the keypad sends the cursor keys below
        }
    }
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kF1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        // An unmapped key still wakes the window in Form_KeyDown, which exempts only the three
        // key-shift codes.
        return 0;
    }
}

}  // namespace virtualkeys
