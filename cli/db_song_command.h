#pragma once
// The song commands of melvox-cli db (db_song_command.cpp): flags, length,
// genre adjustment and copying.

#include <string>

#include "cli/commands.h"
#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"

// Marks exactly the songs of the keys; false (after saying which) when one is
// not in the database.
bool MarkKeys(TMusicDatabase& db, TMemorySongListView& view, const TArgs& keys);

bool IsSongCommand(const std::string& command);
// Runs one of them on the loaded database and saves it when it changed; the
// exit code (1: failure, 2: usage).
int RunSongCommand(TMusicDatabase& db, TMemorySongListView& view, const std::string& databaseFile,
                   const std::string& command, const TArgs& rest);
