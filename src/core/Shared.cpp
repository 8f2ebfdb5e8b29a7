#include "core/Shared.h"

// Defined without values of their own: ResetSharedState is the one place that
// says what each starts as, for the program and for every test alike.
int PlayBusy;
bool Buffering;
bool PlaySuperseded;
bool SkipRequest;
bool RandomPlaying;
int PlayIndex;
QVector<QString> PlayFiles;
QString CurrentCode;
QVector<QString> QueueCodes;
QVector<QString> ResultCodes;
QString MemberPath;
QString SaveFolder;
int BufferMB;
float PlayVolume;
int RandomVolume;
int Pitch;
int RandomCount;
bool RemoteKanaMode;
QString RemoteSearchText;

void ResetSharedState() {
    PlayBusy = 0;
    Buffering = false;
    PlaySuperseded = false;
    SkipRequest = false;
    RandomPlaying = false;
    PlayIndex = 0;
    PlayFiles = QVector<QString>(kPlayFilesMax + 1);
    CurrentCode.clear();
    QueueCodes = QVector<QString>(kQueueCodesMax + 1);
    ResultCodes = QVector<QString>(kResultCodesMax + 1);
    MemberPath.clear();
    SaveFolder.clear();
    BufferMB = 0;
    PlayVolume = 0;
    RandomVolume = 0;
    Pitch = 0;
    RandomCount = 0;
    RemoteKanaMode = false;
    RemoteSearchText.clear();
}

namespace {
// Runs once the variables above are made (they come first in this file).
[[maybe_unused]] const bool kStarted = (ResetSharedState(), true);
}  // namespace
