#include "core/Form1.h"

void Form1::Command18_Click(int) {}
void Form1::ParseSongList(const QString&, int) {}
void Form1::ParseArtistList(const QString&) {}
