#pragma once
// The two genre vocabularies: the ID3v1 genre list and the program's 20 main genres.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr int kID3GenreCount = 148;
inline constexpr int kMainGenreCount = 20;

struct TID3GenreEntry {
  std::string_view Name;
  std::uint8_t Number;
};

// The ID3v1 genres sorted by name (case-insensitive, hyphens ignored), each with
// its standard number.
std::span<const TID3GenreEntry> ID3GenresByName();
// The name of an ID3v1 genre number, or an empty view outside the list.
std::string_view ID3GenreName(int number);

// 255 "Undefiniert"; a number of the list its name; any other "Unbekannt".
std::string GenreToStr(int number);

// The index is taken modulo 128; 0..19 give the table entry, larger ones entry 0.
std::string MainGenreName(unsigned index);
std::string MainGenreShortName(unsigned index);
std::string MainGenreAbbreviation(unsigned index);
// The ID3 genre a song of that main genre gets when it has none of its own; 255
// for index 0 and for indices above 19 (after modulo 128).
std::uint8_t MainGenreToID3Genre(unsigned index);
