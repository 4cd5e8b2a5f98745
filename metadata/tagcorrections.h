#pragma once
// Repairs of carelessly filled tag texts, and the split of "Artist - Title" texts.

#include <string>
#include <string_view>

#include "metadata/id3tag.h"

// Splits at the first occurrence of the first separator found among " - ", "-",
// " / " and "/". `before` is trimmed; `after` is trimmed and loses a trailing
// group of digits and full stops in parentheses ("Waterloo (1974)"). False, with
// both untouched, when no separator occurs.
bool SplitArtistTitle(std::string_view text, std::string& before, std::string& after);

// Corrects Title, Artist and Album (and may set Track) of `tag` by fixed rules.
// fromFileName: the tag was derived from the file name; fileName: the file's path.
void CorrectTagTexts(TID3Tag& tag, bool fromFileName, std::string_view fileName, bool folderOption,
                     bool numberOption, bool cleanOption);

// The last component of the folder that holds `fileName` ("" for a file in "/").
std::string ParentFolderName(std::string_view fileName);
