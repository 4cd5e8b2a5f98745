#pragma once
// Name patterns: placeholders such as %ARTIST% replaced by a song's values. Used
// by renaming and moving files and by the command line's list format.

#include <string>
#include <string_view>

#include "metadata/id3tag.h"

inline constexpr const char* kDefaultNamePattern = "%ARTIST% - %TITLE%";

// Replaces, in this order and each everywhere it occurs (only in exactly this
// upper-case form): %TITLE% %ARTIST% %ALBUM% %YEAR% %COMMENT% %FORMAT% %LENGTHV%
// %LENGTHF% %ID3GENRE% %KBPS% %FRQ% %CHANNELS% %EMPHASIS% %TRACKNR% %ID3FLAGS%
// %MAINGENRE%. A value that itself holds a later placeholder is replaced too.
std::string ExpandNamePattern(std::string_view pattern, const TID3Tag& tag);
