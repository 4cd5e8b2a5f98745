#pragma once
// The similar-artists search: pairs of artist names written alike, and artists
// whose songs are filed under different main genres.

#include <functional>
#include <string>
#include <vector>

class TMusicDatabase;

inline constexpr double kSimilarArtistsThreshold = 50.0;
inline constexpr const char* kSimilarArtistsFile = "ArtistsSearch - Results.txt";

// The result lines over the artist overview list, in its order: per artist the
// lines "%.1f - a - b" of the later artists it resembles, then
// "!Versch. Genre! a" when its songs carry different main genres.
std::vector<std::string> SimilarArtistLines(const TMusicDatabase& db);
// The same lines by comparing every pair (the reference for the pruned loop).
std::vector<std::string> SimilarArtistLinesNaive(const TMusicDatabase& db);

// The command: writes the lines to the temporary folder's result file, hands it
// to `open` (the desktop's opener by default) and returns the file's path
// (empty when it could not be written).
std::string SearchSimilarArtists(TMusicDatabase& db,
                                 const std::function<bool(const std::string&)>& open = {});
