#pragma once
// Settings of the program that are not keys of the settings file. Built-in
// defaults point at the bundled demo service and help page; the environment
// can override each of them.
#include <QString>
#include <QtGlobal>

// The port of the bundled demo service on this machine: where it listens by
// default, and where the program looks for its service by default.
inline constexpr quint16 kDemoServicePort = 8931;

QString ServiceBaseUrl();      // "http://host[:port]/"   (VELMORA_SERVICE_URL)
QString ServiceHost();         // host[:port] of ServiceBaseUrl, for the Host line
QString DownloadLinkPrefix();  // scheme + first host label of the download host (VELMORA_DOWNLOAD_PREFIX)
QString HelpPageUrl();         // the help page (VELMORA_HELP_URL)
QString ProgramFolder();       // the folder of the executable

// The external downloader: its program file beside the player, and the name
// it is ended by (the process helpers match it with or without ".exe").
QString DownloaderName();          // "Fennix"
QString DownloaderProcessTitle();  // DownloaderName() + ".exe"
