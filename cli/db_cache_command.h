#pragma once
// melvox-cli db: the song cache, the CD names and the similar-artists search
// (db_cache_command.cpp).

#include <string>

#include "cli/commands.h"
#include "core/database/musicdatabase.h"

bool IsCacheCommand(const std::string& command);
// Runs one of the commands on a loaded database; the exit code (2: usage).
int RunCacheCommand(TMusicDatabase& db, const std::string& command, const TArgs& rest);
