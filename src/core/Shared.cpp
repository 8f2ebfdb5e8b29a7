#include "core/Shared.h"

int PlayBusy = 0;
bool Buffering = false;
bool PlaySuperseded = false;
bool SkipRequest = false;
bool RandomPlaying = false;
int PlayIndex = 0;
QVector<QString> PlayFiles(kPlayFilesMax + 1);
QString CurrentCode;
QVector<QString> QueueCodes(kQueueCodesMax + 1);
QVector<QString> ResultCodes(kResultCodesMax + 1);
QString MemberPath;
QString SaveFolder;
int BufferMB = 0;
float PlayVolume = 0;
int RandomVolume = 0;
int Pitch = 0;
int RandomCount = 0;
bool RemoteKanaMode = false;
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
