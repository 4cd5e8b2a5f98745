#pragma once
// Where the undo journals of a database's grouped writes live, and the
// recovery every program that opens the database does first.

#include <string>

// The folder of the database file (the data folder when it has none yet).
std::string JournalFolderOf(const std::string& databaseFile);

// Repairs what an earlier process left half-written (see
// metadata/writejournal.h). Returns the line to show, empty when there was
// nothing to repair.
std::string RecoverUnfinishedWrites(const std::string& databaseFile);
