#pragma once
// Names and addresses of one song start, built from the song link as the
// service gave it. The link is outside input: every file name made here stays
// a plain name inside the folder it is joined to.
#include <QString>

namespace songnames {

// The streaming page's address: base + member path + "/" + the link with every
// "amp;" removed (the link's escaped ampersands become plain "&").
QString RequestUrl(const QString& serviceBaseUrl, const QString& memberPath, const QString& songLink);

// The value of the first query parameter named `key` (the text after the
// first "?" is split at "&"; a parameter's name runs up to its first "=");
// empty when there is none.
QString QueryValue(const QString& url, const QString& key);

// One value made safe as part of a file name. Letters, digits, "-" and "."
// stay as they are, so the service's ordinary codes ("100001", "B0000") keep
// their plain names; every other byte of the UTF-8 form becomes "%" and two
// upper-case hex digits. "_" is encoded too: the only "_" in a download name
// is then the one the song start adds before its running number, which is
// where the cache name is cut. "=" is encoded, so a part never holds "type=".
QString SafeNamePart(const QString& value);

// "code=" + code + "type=" + variant + ".wmv", from the request URL's "code"
// and "type" parameters (a missing one gives an empty value); one name for
// each (code, variant). Never holds a "/", never starts with ".", and stays
// short enough for any file system: an overlong name is cut and ends in "~"
// and a digest of code and variant.
QString DownloadFileName(const QString& requestUrl);

// The name used when `name` already exists in the save folder: the name
// without ".wmv", "_", the running number and ".wmv".
QString UniqueFileName(const QString& name, int playIndex);

// The name a finished download is kept under in the cache: up to the first
// "_", then ".wmv"; the whole name when there is no "_".
QString CacheFileName(const QString& downloadName);

// The random-play download: "outD" + number + ".wmv".
QString RandomFileName(int randomCount);

// The PlayFiles slot of a running number. The array has slots 1 to 5000; a
// run that goes on past 5000 starts uses them again from 1 (the names stay
// unique, they carry the running number itself). 0 stays 0.
int PlaySlot(int playIndex);

}  // namespace songnames
