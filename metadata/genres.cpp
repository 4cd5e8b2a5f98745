/*
 * Holds the two genre tables and the lookups on them. ID3 genre numbers index kID3Genres directly,
 * and ID3GenresByName builds a name-sorted copy once, using NameLess. Main-genre indices are
 * folded modulo 128 and fall back to entry 0 past the table, so every main-genre lookup returns
 * some entry and never reads out of range.
 */
#include "metadata/genres.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Position in this array is the ID3v1 genre number, so inserting or reordering entries changes
// which number each name belongs to.
constexpr std::array<std::string_view, kID3GenreCount> kID3Genres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta Rap",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing",
    "Fast-Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo",
    "A Cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror",
    "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop",
};

// One main genre: three display forms of its name and the ID3 genre number MainGenreToID3Genre
// gives for it, 255 meaning none.
struct TMainGenre {
  const char* LongName;
  const char* ShortName;
  const char* Abbreviation;
  std::uint8_t ID3Genre;
};

// Index 0 is the unknown entry; lookups past the table fall back to it, or to 255 in
// MainGenreToID3Genre.
constexpr std::array<TMainGenre, kMainGenreCount> kMainGenres = {{
    {"Unbekannt", "?", "?", 255},
    {"Alternative/Psychedelic/Punk/Funk", "Alt/Psy/Pnk/Fnk", "APPF", 62},
    {"Comedy", "Comedy", "Com", 57},
    {"German Rock", "German Rock", "GermR", 17},
    {"Jazz/Blues/Latine/Reggae", "Jzz/Bls/Lat/Reg", "JBLR", 86},
    {"Mystic", "Mystic", "Mys", 55},
    {"Oldies", "Oldies", "Old", 11},
    {"Rap", "Rap", "Rap", 15},
    {"Rock/Pop", "Rock/Pop", "RPop", 13},
    {"Soul/Soft", "Soul/Soft", "Soft", 42},
    {"Wave/Rave", "Wave/Rave", "Rave", 68},
    {"Trailers/Game-Sounds", "Trail./Game", "Trl", 70},
    {"Partyhits", "Partyhits", "Party", 23},
    {"Hard Rock", "Hard Rock", "HardR", 79},
    {"Metal", "Metal", "Metal", 9},
    {"Techno", "Techno", "Tchn", 18},
    {"Trance", "Trance", "Trnc", 31},
    {"Dance", "Dance", "Dnc", 3},
    {"Hip-Hop", "Hip-Hop", "H-H", 7},
    {"Classic", "Classic", "Clsc", 32},
}};

const TMainGenre& MainGenre(unsigned index) {
  // Folding comes first, so 128 maps to entry 0 and 131 to entry 3, while 40 stays 40 and then
  // falls back to entry 0.
  index %= 128;
  return kMainGenres[index < kMainGenres.size() ? index : 0];
}

// Word order: case-insensitive, hyphens ignored ("Eurodance" before "Euro-House").
bool NameLess(std::string_view a, std::string_view b) {
  // Because hyphens are skipped on both sides, "Euro-Techno" and "Eurotechno" would be neither
  // less than the other.
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '-') ++i;
    while (j < b.size() && b[j] == '-') ++j;
    // Once either side is used up, a is less only if b still has letters left. Two equal names
    // give false, as a strict ordering needs. Example: "Rock" against "Rock & Roll" gives true.
    if (i == a.size() || j == b.size()) return i == a.size() && j != b.size();
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    // Characters are lower-cased as unsigned char values, so bytes above 127 never reach tolower
    // as negative numbers.
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
}

}  // namespace

std::span<const TID3GenreEntry> ID3GenresByName() {
  // The sorted copy is built on the first call inside a function-local static, so later calls
  // reuse it and its storage outlives the returned span.
  static const auto sorted = [] {
    std::array<TID3GenreEntry, kID3GenreCount> list{};
    for (int n = 0; n < kID3GenreCount; ++n) list[n] = {kID3Genres[n], static_cast<std::uint8_t>(n)};
    // stable_sort keeps array order among names NameLess treats as equal, so such ties keep
    // ascending genre numbers.
    std::stable_sort(list.begin(), list.end(),
                     [](const TID3GenreEntry& x, const TID3GenreEntry& y) { return NameLess(x.Name, y.Name); });
    return list;
  }();
  return sorted;
}

std::string_view ID3GenreName(int number) {
  // Negative and too-large numbers, 255 included, give an empty view rather than an out-of-range
  // read.
  return number >= 0 && number < kID3GenreCount ? kID3Genres[number] : std::string_view();
}

std::string GenreToStr(int number) {
  // 255 is tested before the lookup, because it lies outside the list and would otherwise come out
  // as "Unbekannt".
  if (number == 255) return "Undefiniert";
  const auto name = ID3GenreName(number);
  return name.empty() ? "Unbekannt" : std::string(name);
}

std::string MainGenreName(unsigned index) { return MainGenre(index).LongName; }
std::string MainGenreShortName(unsigned index) { return MainGenre(index).ShortName; }
std::string MainGenreAbbreviation(unsigned index) { return MainGenre(index).Abbreviation; }
std::uint8_t MainGenreToID3Genre(unsigned index) {
  // Repeats MainGenre's folding but returns 255 rather than entry 0's number past the table; entry
  // 0 also holds 255, so both paths agree.
  index %= 128;
  return index < kMainGenres.size() ? kMainGenres[index].ID3Genre : 255;
}
