/*
 * Builds the similar-artists report over the artist overview list. Each pair of artists is scored
 * with CompStr and kept when the score reaches kSimilarArtistsThreshold. The pruned variant first
 * skips pairs whose SimilarityBound is below the threshold. Artists whose songs carry differing
 * main genres are flagged after their pair lines. SearchSimilarArtists joins the lines, writes
 * them to a file in the temporary folder and opens it.
 */
#include "core/database/similarartists.h"

#include <cstdio>
#include <unordered_map>

#include "core/database/musicdatabase.h"
#include "core/database/textbounds.h"
#include "platform/shell.h"
#include "toolsapi/atomicfile.h"
#include "toolsapi/compstr.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

namespace {

std::string PairLine(double s, const std::string& a, const std::string& b) {
  char value[32];
  // The score is printed with one decimal, so for example 72.46 gives "72.5 - a - b".
  std::snprintf(value, sizeof value, "%.1f", s);
  return std::string(value) + " - " + a + " - " + b;
}

// Artists (lower-cased) whose songs carry two different non-zero main genres.
std::unordered_map<std::string, bool> MixedGenres(const TMusicDatabase& db) {
  struct TGenreState {
    int genre = 0;
    bool mixed = false;
  };
  std::unordered_map<std::string, TGenreState> states;
  for (int i = 0; i < db.Count(); ++i) {
    const TID3Tag& t = db.Songs(i);
    if (t.MainGenre == 0) continue;
    // Artists are grouped lower-cased, so names differing only in case share one state. The first
    // non-zero genre is stored, and any later different one sets mixed.
    TGenreState& st = states[LowerCase(t.Artist)];
    if (st.genre == 0) st.genre = t.MainGenre;
    else if (st.genre != t.MainGenre) st.mixed = true;
  }
  std::unordered_map<std::string, bool> mixed;
  for (const auto& [artist, st] : states)
    if (st.mixed) mixed[artist] = true;
  return mixed;
}

std::vector<std::string> Lines(const TMusicDatabase& db, bool prune) {
  const TOverviewList& artists = db.Artists();
  const int n = artists.Count();
  std::vector<TTextProfile> profiles(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) profiles[static_cast<std::size_t>(i)] = MakeTextProfile(artists.Strings(i));
  const auto mixed = MixedGenres(db);
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    const std::string& a = artists.Strings(i);
    const TTextProfile& pa = profiles[static_cast<std::size_t>(i)];
    // j starts at i + 1, so each pair is compared once and listed under the earlier artist.
    for (int j = i + 1; j < n; ++j) {
      // Pairs that their lengths or characters keep below the threshold are not compared.
      if (prune && SimilarityBound(pa, profiles[static_cast<std::size_t>(j)]) < kSimilarArtistsThreshold) continue;
      const double s = CompStr(a, artists.Strings(j));
      if (s >= kSimilarArtistsThreshold) lines.push_back(PairLine(s, a, artists.Strings(j)));
    }
    // The lookup is lower-cased to match the keys MixedGenres built.
    if (mixed.count(LowerCase(a)) != 0) lines.push_back("!Versch. Genre! " + a);
  }
  return lines;
}

}  // namespace

std::vector<std::string> SimilarArtistLines(const TMusicDatabase& db) { return Lines(db, true); }
std::vector<std::string> SimilarArtistLinesNaive(const TMusicDatabase& db) { return Lines(db, false); }

std::string SearchSimilarArtists(TMusicDatabase& db, const std::function<bool(const std::string&)>& open) {
  std::string text;
  for (const auto& line : SimilarArtistLines(db)) text += line + "\n";
  const std::string file = BSA(GetTempDir()) + kSimilarArtistsFile;
  try {
    // On a write failure the error is shown and an empty path returned; mode 0600 keeps the file
    // to its owner.
    WriteFileAtomic(file, text, 0600);
  } catch (const std::exception& e) {
    db.Messages().ErrMessage(e.what());
    return {};
  }
  // A given open replaces the desktop's default program. If opening fails, only an error is shown,
  // and the path is still returned.
  if (open ? !open(file) : !OpenWithDefaultProgram(file))
    db.Messages().ErrMessage("Kann die Datei " + file + " nicht öffnen.");
  return file;
}
