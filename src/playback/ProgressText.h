#pragma once
// Buffering progress as the player window shows it. Lengths are 64-bit and the
// buffer size is multiplied in 64 bits, so buffers of any size (also past the
// 32 MB an older 16-bit product allowed) are tested and shown correctly.
#include <QString>
#include <QtGlobal>

namespace progresstext {

// length / 1000 / (bufferMB * 1000) * 100, rounded to the nearest integer,
// halves to even. A buffer size below 1 counts as 1.
qint64 Percent(qint64 length, int bufferMB);

// True once the file holds more than bufferMB * 1,000,000 bytes.
bool BufferFilled(qint64 length, int bufferMB);

// "バッファ中", blanks (three below 10, two below 100, else one), the percent,
// "%", one blank and percent / 5 (halves to even) bars "|".
QString Buffering(qint64 percent);

// "ランダム再生中", the same blanks, the percent, "%" and "　選曲してください".
QString Random(qint64 percent);

}  // namespace progresstext
