#pragma once
// Value conversions behind the movie player control: option lists, the volume
// and key scales, positions in twips and the address handed to libmpv. No libmpv here.
#include <QList>
#include <QPair>
#include <QString>

namespace platform::mpvlogic {

// "key=value,key=value" into pairs, blanks trimmed, empty items skipped;
// a key without "=" gets the value "yes".
QList<QPair<QString, QString>> ParseOptionList(const QString& text);

// libmpv's volume is a cubic percentage (gain = (v/100)^3), so a gain of
// 10^(mB/2000) needs v = 100 * 10^(mB/6000). Never negative.
double VolumePercentFromHundredthsDb(int hundredthsDb);

// 2^(n/12) for n clamped to -12..12.
int ClampKey(int semitones);
double PitchScaleFromSemitones(int semitones);
// The labelled rubberband filter that carries the key: rebuilt for every file.
// It transposes the sound as a whole, so the level stays as the volume sets it.
QString KeyFilter(double pitchScale);
// A number the way libmpv parses it (no locale, enough digits).
QString MpvNumber(double value);

// What libmpv is given to play a local file that may still be growing: the
// "appending" protocol keeps retrying reads at the end of the data (about
// 2 s) from the first read on, so a download that pauses right after the
// open does not end the song. Addresses with a scheme pass unchanged.
QString PlayableAddress(const QString& path);

}  // namespace platform::mpvlogic
