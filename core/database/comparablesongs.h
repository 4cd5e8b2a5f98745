#pragma once
// The songs that resemble one chosen song: candidates share a key chosen by
// the display type, and their "artist - title" texts reach a minimum CompStr
// similarity. At most kMaxComparableEntries entries, most similar first.

#include <cstdint>
#include <string>
#include <vector>

struct TID3Tag;
class TMusicDatabase;

enum class TCFDDisplayType : int { dtAll = 0, dtSameArtist, dtSameAlbum, dtSameYear, dtSameLength, dtSameGenre };

inline constexpr int kMaxComparableEntries = 16384;
// Similarities are kept as round(percent * 650): 100 % still fits 16 bits.
inline constexpr int kComparableScale = 650;

struct TComparableEntry {
  int Index = 0;  // song index in the database
  std::uint16_t Value = 0;
};

// The key a candidate must share with the chosen song.
std::string ComparableKey(const TID3Tag& tag, TCFDDisplayType type);

// The entries for `song`, ordered most similar first (equal values in list order).
std::vector<TComparableEntry> FindComparableSongs(const TMusicDatabase& db, const TID3Tag& song, TCFDDisplayType type,
                                                  int similarSounding, bool ignoreUnknownGenre);

// "%.0f%%: artist - title" of an entry.
std::string ComparableRowText(const TComparableEntry& entry, const TID3Tag& tag);
