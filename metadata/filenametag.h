#pragma once
// The tag derived from a file's name when it carries no usable tag.

#include <string>
#include <string_view>
#include <vector>

#include "metadata/id3tag.h"

// "Artist - Title.mp3" gives artist and title; a name without separator gives
// the title, and the folder name becomes the artist unless `folderIgnoreList`
// (upper-case names; may be null) holds it. `missingFile`: the name of a file
// that does not exist, whose "%20" and (in texts without space) "_" become spaces.
TID3Tag NameTag(std::string_view fileName, const std::vector<std::string>* folderIgnoreList, bool missingFile);
