#pragma once
// The volume scale: the user sees and the settings file stores 0..100; the
// player receives hundredths of a decibel, value x 100 - 10000 (100 is full
// volume, 0 silent).
#include <QString>

namespace volume {

inline constexpr int kDefaultPlay = 90;    // [Play] Volume when none is stored
inline constexpr int kDefaultRandom = 65;  // [Randomplay] Volume when none is stored

// 0..100 → hundredths of a decibel.
int Scaled(int volume);

// The player's volume back on the 0..100 scale: (hundredths + 10000) / 100,
// the nearest integer with a half going to the even neighbour (-950 gives 90).
int FromPlayer(int hundredthsDb);

// A stored volume: a whole number from 0 to 100, blanks around it allowed;
// anything else (empty, not a number, out of range) gives `fallback`.
int FromSetting(const QString& stored, int fallback);

}  // namespace volume
