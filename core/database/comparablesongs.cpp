/*
 * Finds songs resembling one given song. A candidate must share the key that ComparableKey derives
 * for the display type, may be required to have a known main genre, and its lower-cased "artist -
 * title" text must reach similarSounding percent by CompStr. A length check skips CompStr when the
 * length difference alone rules a candidate out. Matches keep a scaled 16-bit value and are sorted
 * most similar first; ComparableRowText turns one back into a percent line.
 */
#include "core/database/comparablesongs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/duplicates.h"
#include "core/database/musicdatabase.h"
#include "core/database/overviewgroups.h"
#include "metadata/genres.h"
#include "toolsapi/compstr.h"

namespace {

std::size_t CodePointCount(std::string_view utf8) {
  std::size_t n = 0;
  // Counts bytes that are not continuation bytes (10xxxxxx), so a two-byte letter counts once.
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Only ASCII letters are lowered, so accented capitals still differ from their lower-case forms.
std::string ComparedText(const TID3Tag& tag) { return AsciiLower(tag.Artist + " - " + tag.Title); }

}  // namespace

std::string ComparableKey(const TID3Tag& tag, TCFDDisplayType type) {
  switch (type) {
    case TCFDDisplayType::dtAll: return {};
    case TCFDDisplayType::dtSameArtist: return AsciiLower(tag.Artist);
    case TCFDDisplayType::dtSameAlbum: return AsciiLower(tag.Album);
    case TCFDDisplayType::dtSameYear: return YearGroup(YearNumber(tag.Year));
    case TCFDDisplayType::dtSameLength: return LengthGroup(tag.Length);
    case TCFDDisplayType::dtSameGenre: return MainGenreName(tag.MainGenre);
  }
  return {};
}

std::vector<TComparableEntry> FindComparableSongs(const TMusicDatabase& db, const TID3Tag& song, TCFDDisplayType type,
                                                  int similarSounding, bool ignoreUnknownGenre) {
  const std::string text = ComparedText(song);
  const std::string key = ComparableKey(song, type);
  const auto length = static_cast<long long>(CodePointCount(text));
  // keep is the allowed loss in points. For example, a minimum of 80 gives keep 20.
  const long long keep = 100 - std::clamp(similarSounding, 0, 100);
  std::vector<TComparableEntry> entries;
  // The scan stops at kMaxComparableEntries matches, so which songs make the list depends on
  // database order, not on similarity.
  for (int i = 0; i < db.Count() && static_cast<int>(entries.size()) < kMaxComparableEntries; ++i) {
    const TID3Tag& tag = db.Songs(i);
    if (ignoreUnknownGenre && tag.MainGenre == 0) continue;
    if (type != TCFDDisplayType::dtAll && ComparableKey(tag, type) != key) continue;
    const std::string other = ComparedText(tag);
    if (similarSounding > 0) {
      // The distance is at least the length difference: when that alone
      // brings the similarity below the minimum (100 (L - l) > (100 - min) L,
      // at least 100/L points below), CompStr need not run.
      const auto otherLength = static_cast<long long>(CodePointCount(other));
      const long long longest = std::max(length, otherLength);
      // Worked example: lengths 10 and 15 with keep 20 give 100*5 = 500 > 20*15 = 300, so the
      // candidate is skipped.
      if (100 * (longest - std::min(length, otherLength)) > keep * longest) continue;
    }
    // Capping at 100 keeps 100 * 650 = 65000 within 16 bits.
    const double sim = std::min(100.0, CompStr(other, text));
    if (sim < similarSounding) continue;
    entries.push_back({i, static_cast<std::uint16_t>(std::lround(sim * kComparableScale))});
  }
  // A stable sort keeps database order among equal values.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TComparableEntry& a, const TComparableEntry& b) { return a.Value > b.Value; });
  return entries;
}

std::string ComparableRowText(const TComparableEntry& entry, const TID3Tag& tag) {
  char percent[16];
  // Value 58500 / 650 = 90, which prints as 90 followed by a percent sign and a colon.
  std::snprintf(percent, sizeof percent, "%.0f%%: ", static_cast<double>(entry.Value) / kComparableScale);
  return percent + tag.Artist + " - " + tag.Title;
}
