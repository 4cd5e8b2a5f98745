#pragma once
// The lyrics download: hands the artists of the selected songs to the separate
// lyrics program.

#include <string>
#include <vector>

class TMusicDatabase;

// The program: the settings key "LyricsDownloader", value "Path" (the program
// itself or its folder), else "LyricsDownloader" on PATH. Empty when not found.
std::string FindLyricsDownloader();

// The different artists of the selection (kSelectAll, kSelectMarked or one
// index), in the songs' order, each once (case-insensitive).
std::vector<std::string> LyricsArtists(TMusicDatabase& db, int selection);

// The command: collects the artists and starts the program with them as its
// arguments (no shell between). Throws EMusicDatabaseException when the
// program cannot be found or started. Returns the number of artists handed over.
int DownloadLyrics(TMusicDatabase& db, int selection);
