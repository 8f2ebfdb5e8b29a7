#pragma once
// Rules about the program's folders and the files it leaves in them.
#include <QString>

// The default save folder: the user's "drive" (the home folder) + "/Velmora_player/video".
QString DefaultSaveFolder();

// Where the login browser keeps its profile (cookies, cache, site data):
// AppDataFolder() + "/browser".
QString BrowserStorageFolder();

// SaveFolder from a stored [Download] Location: one trailing "/" removed;
// an empty value gives DefaultSaveFolder().
QString SaveFolderFromSetting(const QString& storedLocation);

// The program's own download files: "code=...wmv" (song downloads, also with
// "_" + a number before ".wmv") and "outD<number>.wmv" (random-play downloads).
bool IsOwnDownloadName(const QString& fileName);

// The program's own kept songs in CacheFolder(): a song download's name as
// the cache keeps it, "code=" ... "type=" ... ".wmv" without the running
// number (an overlong one cut and ending in "~" and 16 hex digits before
// ".wmv"). Every other file there is someone else's.
bool IsOwnCachedSongName(const QString& fileName);

// BufferMB from a stored [Download] Buffer: 1 when empty; a value that is not a
// whole number from 1 to 32767 also gives 1.
int BufferFromSetting(const QString& storedBuffer);

// CacheFolder: SaveFolder + "/complete", where fully played songs are kept.
QString CacheFolder();

// Whether songs are kept in and replayed from CacheFolder(): [Download]
// UseCache, read now, is exactly "1".
bool CacheSwitchedOn();
