/*
 * Builds a tag from a path alone. The base name is first tried as an artist-title pair; if that
 * fails it becomes the title, and the parent folder name supplies the artist.
 */
#include "metadata/filenametag.h"

#include <algorithm>

#include "metadata/tagcorrections.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

namespace {

// Percent-encoded spaces become spaces. Underscores count as word separators only when no real
// space is left, so "My_Song" becomes "My Song" but "My Song_2" keeps its underscore.
std::string CleanMissingName(std::string text) {
  text = ReplaceAll(text, "%20", " ");
  if (text.find(' ') == std::string::npos) text = ReplaceAll(text, "_", " ");
  return text;
}

}  // namespace

TID3Tag NameTag(std::string_view fileName, const std::vector<std::string>* folderIgnoreList, bool missingFile) {
  TID3Tag tag;
  ZeroID3Tag(true, tag, 0);
  std::string base = ExtractFileBaseName(fileName);
  if (missingFile) base = CleanMissingName(std::move(base));
  // When SplitArtistTitle reports a split, the tag is returned as it left Artist and Title, and
  // the folder is never looked at.
  if (SplitArtistTitle(base, tag.Artist, tag.Title)) return tag;

  tag.Title = Trim(base);
  std::string folder = ParentFolderName(fileName);
  if (missingFile) folder = CleanMissingName(std::move(folder));
  // The upper-cased folder is compared, so list entries must be upper case; a listed folder leaves
  // Artist empty.
  if (folderIgnoreList &&
      std::find(folderIgnoreList->begin(), folderIgnoreList->end(), UpperCase(folder)) != folderIgnoreList->end())
    folder.clear();
  tag.Artist = std::move(folder);
  return tag;
}
