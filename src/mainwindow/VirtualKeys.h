#pragma once
// The key codes the main window's key handlers work with are those of the
// keyboard layer the player was first written for (Enter 13, keypad 0 96,
// F11 122 ...). Qt names keys by meaning, so the keypad's keys are told apart
// from the main keyboard's only by Qt::KeypadModifier.
#include <Qt>

namespace virtualkeys {

inline constexpr int kEnter = 13;
inline constexpr int kKeypad0 = 96;    // keypad digits 0..9 are 96..105
inline constexpr int kMultiply = 106;  // keypad "*"
inline constexpr int kAdd = 107;       // keypad "+"
inline constexpr int kSeparator = 108;
inline constexpr int kSubtract = 109;  // keypad "-"
inline constexpr int kDecimal = 110;   // keypad "."
inline constexpr int kDivide = 111;    // keypad "/"
inline constexpr int kF1 = 112;        // F1..F24 are 112..135
inline constexpr int kF11 = 122;
inline constexpr int kF12 = 123;

// The code of a Qt key, 0 for a key without one. The keypad's digits and
// "* + - . /" only with Qt::KeypadModifier; its decimal key comes as a period
// or a comma depending on the keyboard layout and is 110 either way. Every
// other modifier is ignored.
int FromQt(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace virtualkeys
