#pragma once
// State shared between the windows and the playback pipeline. One user-interface
// thread reads and writes all of it; there are no locks.
#include <QString>
#include <QVector>

// Limits of the shared arrays (highest valid index).
inline constexpr int kResultCodesMax = 70000;
inline constexpr int kQueueCodesMax = 500;
inline constexpr int kPlayFilesMax = 5000;

extern int PlayBusy;          // 1 while a song is being started or plays
extern bool Buffering;        // a song start waits for its buffer
extern bool PlaySuperseded;   // an older song start yields to a newer one
extern bool SkipRequest;      // a running random-play run must give up
extern bool RandomPlaying;    // random background play is in effect
extern int PlayIndex;         // running number of song starts
extern QVector<QString> PlayFiles;    // download file name per start, 0..kPlayFilesMax
extern QString CurrentCode;           // raw song link of the current or next song
extern QVector<QString> QueueCodes;   // song links of the queue, 0..kQueueCodesMax
extern QVector<QString> ResultCodes;  // song links of the result list, 0..kResultCodesMax
extern QString MemberPath;    // member path word of every service address
extern QString SaveFolder;    // download folder, no trailing "/"
extern int BufferMB;          // MB (1,000,000 bytes) to buffer before playback
extern float PlayVolume;      // hundredths of a decibel, normal play
extern int RandomVolume;      // hundredths of a decibel, random play
extern int Pitch;             // key shift in semitones, -12..12
extern int RandomCount;       // running number of random plays
extern bool RemoteKanaMode;   // the remote page shows its kana keyboard
extern QString RemoteSearchText;  // what the remote page's keys typed, shown in its T1

// The values the program starts with; tests start every case here again.
void ResetSharedState();
