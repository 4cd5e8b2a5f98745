/*
 * Cleans up the Title, Artist and Album of a tag, and may set its Track, by fixed text rules; it
 * also splits "Artist - Title" style texts. CorrectTagTexts applies the rules to one tag in a set
 * order, so each rule sees what the earlier ones left. First the artist prefix is cut from the
 * title and junk texts are cleared. Then "various artists" fields are split, leading numbers
 * become the track and separators become spaces. Last, the title may be split into album and
 * title.
 */
#include "metadata/tagcorrections.h"

#include <array>

#include "toolsapi/compstr.h"
#include "toolsapi/text.h"

namespace {

// Thresholds of CompStr similarity for "the same text".
constexpr double kVariousArtistsSimilarity = 85;
// Above this, the artist is taken to be the name of the file's folder, and the title is split into
// album and title.
constexpr double kArtistIsFolderSimilarity = 95;

bool IsDigitOrStop(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Cuts a trailing "(1974)" or "(1.2)" group.
std::string CutNumberGroup(std::string text) {
  // Only a text ending in ')' qualifies, and every character between the last '(' and that ')'
  // must be a digit or a stop. "Waterloo (1974)" becomes "Waterloo", "Live (Remix)" stays, and an
  // empty "()" is cut too.
  if (text.empty() || text.back() != ')') return text;
  const std::size_t open = text.rfind('(');
  if (open == std::string::npos) return text;
  for (std::size_t i = open + 1; i + 1 < text.size(); ++i)
    if (!IsDigitOrStop(text[i])) return text;
  return TrimRight(std::string_view(text).substr(0, open));
}

// Rule 1: the artist repeated at the start of the title.
void DropArtistFromTitle(TID3Tag& tag) {
  const std::u32string artist = Utf8ToUtf32(tag.Artist);
  const std::u32string title = Utf8ToUtf32(tag.Title);
  // The title must hold the artist plus a separator and more text, so artist "ABBA" needs a title
  // of at least 7 characters; one-character artists are left alone.
  if (artist.size() < 2 || title.size() < artist.size() + 3) return;
  for (std::size_t i = 0; i < artist.size(); ++i)
    if (LowerChar(title[i]) != LowerChar(artist[i])) return;
  const char32_t next = title[artist.size()];
  if (next != U' ' && next != U'-' && next != U'/') return;
  std::u32string rest = title.substr(artist.size());
  // For "ABBA - Waterloo", rest is " - Waterloo". The '-' pass finds the mark at index 1 and
  // erases two characters, the '/' pass finds nothing, and the trim leaves "Waterloo". A bare
  // space separator keeps everything after it, so "ABBA Gold" becomes "Gold".
  for (const char32_t mark : {U'-', U'/'}) {
    if (!rest.empty() && rest[0] == mark) rest.erase(0, 1);
    else if (rest.size() >= 2 && rest[1] == mark) rest.erase(0, 2);
  }
  tag.Title = Trim(Utf32ToUtf8(rest));
}

bool IsJunk(std::string_view text, std::string_view label) {
  // Web addresses anywhere count as junk, and so does a text starting with "track", the field's
  // own label or an upload note; CorrectTagTexts clears such a field.
  if (ContainsTextI(text, "www.") || ContainsTextI(text, "http:")) return true;
  for (std::string_view start : {std::string_view("track"), label, std::string_view("ripped by"),
                                 std::string_view("uploaded"), std::string_view("upped ")})
    if (StartsTextI(text, start)) return true;
  return false;
}

bool IsVariousArtists(const std::string& text) {
  return CompStr(LowerCase(text), "various artists") >= kVariousArtistsSimilarity;
}

// Rule 4: a leading "12 ", "(07) " becomes the track number.
void TakeLeadingNumber(std::string& text, std::uint8_t& track) {
  std::size_t pos = 0;
  if (pos < text.size() && text[pos] == '(') ++pos;
  const std::size_t digits = pos;
  unsigned value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Accumulation stops once value passes 255, so a long digit run cannot overflow: "19745" goes
    // 1, 19, 197, 1974 and then stays there.
    if (value <= 255) value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    ++pos;
  }
  if (pos == digits) return;
  // A number that does not fit the track field (a year, say) is dropped without a track.
  if (track == 0 && value <= 255) track = static_cast<std::uint8_t>(value);
  std::string rest = TrimLeft(std::string_view(text).substr(pos));
  // For "(07) Song" the digits end at ')', which is dropped here with the space after it. That
  // leaves "Song", and track 7 unless a track was already set.
  if (!rest.empty() && rest[0] == ')') rest = TrimLeft(std::string_view(rest).substr(1));
  text = std::move(rest);
}

void ReplaceSeparators(std::string& text) {
  // Underscores become spaces only in a text with no spaces, so "Dancing_Queen" changes but
  // "Dancing Queen_Live" keeps its underscore; "%20" is always replaced.
  if (text.find('_') != std::string::npos && text.find(' ') == std::string::npos)
    text = ReplaceAll(text, "_", " ");
  text = ReplaceAll(text, "%20", " ");
}

}  // namespace

bool SplitArtistTitle(std::string_view text, std::string& before, std::string& after) {
  // The separators are tried in this order, so a spaced one wins over a bare one found earlier:
  // "Jay-Z - Song" splits into "Jay-Z" and "Song".
  for (std::string_view separator : {" - ", "-", " / ", "/"}) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) continue;
    before = Trim(text.substr(0, at));
    after = CutNumberGroup(Trim(text.substr(at + separator.size())));
    return true;
  }
  return false;
}

std::string ParentFolderName(std::string_view fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view folder = fileName.substr(0, slash);
  const std::size_t previous = folder.rfind('/');
  return std::string(previous == std::string_view::npos ? folder : folder.substr(previous + 1));
}

void CorrectTagTexts(TID3Tag& tag, bool fromFileName, std::string_view fileName, bool folderOption,
                     bool numberOption, bool cleanOption) {
  DropArtistFromTitle(tag);

  if (cleanOption && !fromFileName) {
    if (IsJunk(tag.Title, "title")) tag.Title.clear();
    if (IsJunk(tag.Artist, "artist")) tag.Artist.clear();
  }

  if (cleanOption) {
    std::string before, after;
    if (IsVariousArtists(tag.Artist) && SplitArtistTitle(tag.Title, before, after)) {
      tag.Artist = before;
      tag.Title = after;
    }
    if (IsVariousArtists(tag.Title) && SplitArtistTitle(tag.Artist, before, after)) {
      tag.Artist = before;
      tag.Title = after;
    }
  }

  if (cleanOption && numberOption) {
    TakeLeadingNumber(tag.Artist, tag.Track);
    TakeLeadingNumber(tag.Title, tag.Track);
  }

  ReplaceSeparators(tag.Title);
  ReplaceSeparators(tag.Artist);
  ReplaceSeparators(tag.Album);

  const std::string folder = ParentFolderName(fileName);
  if (folderOption || CompStr(tag.Artist, folder) >= kArtistIsFolderSimilarity) {
    std::string before, after;
    if (SplitArtistTitle(tag.Title, before, after)) {
      tag.Album = before;
      tag.Title = after;
    }
  }
  if (folderOption) {
    const std::size_t at = tag.Title.find(" - ");
    if (at != std::string::npos) {
      tag.Album = Trim(std::string_view(tag.Title).substr(0, at));
      tag.Title = Trim(std::string_view(tag.Title).substr(at + 3));
    }
  }
}
