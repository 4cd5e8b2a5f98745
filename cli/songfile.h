#pragma once
// The check every command makes before it opens a song: the file has to be a
// regular file (a FIFO, folder or device named "*.mp3" would block or make no
// sense), checked without blocking. A refused file is named on stderr with the
// German reason.

#include <string>

// True when `path` can be opened as a song; otherwise prints why (naming it as
// `shown`) and returns false. With `missingPasses` a missing file passes, for
// commands that report it in their own words.
bool CheckSongFile(const std::string& path, const std::string& shown, bool missingPasses = false);
