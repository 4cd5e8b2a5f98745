#pragma once
// A generated collection for the widget tests, the screenshots and the speed
// benchmark: plausible artists, albums and titles, no files behind them.

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/id3tag.h"

class TMusicDatabase;

namespace qtsupport {

// `count` songs in the database's default order (main genre, artist, title),
// so that each one is appended at the end. Keys are paths below `root`.
std::vector<TID3Tag> MakeCollection(int count, std::uint32_t seed, const std::string& root = "/home/anna/Musik/");

// Adds the songs as a database load does (no file test) and counts the
// overview lists once at the end.
void FillDatabase(TMusicDatabase& db, const std::vector<TID3Tag>& songs);

}  // namespace qtsupport
