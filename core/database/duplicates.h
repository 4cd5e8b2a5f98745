#pragma once
// Duplicate search over the song names: every pair of songs whose compared
// texts reach a CompStr similarity of 60. The pair finder prunes with bounds
// that never drop a pair the plain all-pairs loop would list, so both give the
// same rows.

#include <functional>
#include <string>
#include <vector>

// One result row: the five shown columns and the two song keys behind them.
struct TDuplicateRow {
  std::string Similarity;  // "100%" or " %.1f"
  std::string Title1;
  std::string Length1;
  std::string Title2;
  std::string Length2;
  std::string FileName1;
  std::string FileName2;
  int Song1 = -1;
  int Song2 = -1;
  double Value = 0;
};

// A found pair: song 1 is the compared song, song 2 its partner.
struct TDuplicatePair {
  int Song1 = -1;
  int Song2 = -1;
  double Value = 0;
};

inline constexpr double kDuplicateThreshold = 60.0;

// ASCII-only lower case (other bytes unchanged).
std::string AsciiLower(std::string_view text);
// The length text of a song: "s s" below a minute, else "m:ss" or "h:mm:ss".
std::string SongLengthText(int seconds);
// The first column of a row.
std::string SimilarityText(double value);

class TDuplicateFinder {
public:
  // texts: the compared texts, already lower-cased. groups: empty, or one key
  // per song; then only songs with equal keys are compared.
  TDuplicateFinder(std::vector<std::string> texts, std::vector<std::string> groups);
  ~TDuplicateFinder();
  TDuplicateFinder(const TDuplicateFinder&) = delete;
  TDuplicateFinder& operator=(const TDuplicateFinder&) = delete;

  // Compares the songs of `compared` (ascending indices) in that order, as the
  // plain loop does: song s meets every other song except the compared songs
  // before it. `progress(k)` is called before the rows of compared[k] are taken
  // and returns true to cancel; the rows of the songs before stay. The pairs
  // come in the loop's order (s, then ascending partner); the outcome does not
  // depend on `threads`.
  std::vector<TDuplicatePair> Search(const std::vector<int>& compared, int threads,
                                     const std::function<bool(int)>& progress = {}) const;

  // Counters of the last Search (candidates that reached CompStr).
  long long LastVerified() const { return lastVerified_; }

private:
  struct TImpl;
  TImpl* impl_;
  mutable long long lastVerified_ = 0;
};

// With false the finder uses its portable code even where the processor has
// AVX2 (both give the same pairs; for comparing them). Default true.
void SetDuplicateVectorCode(bool enabled);

// The plain loop over all pairs; kept as the reference for the fast finder.
std::vector<TDuplicatePair> NaiveDuplicatePairs(const std::vector<std::string>& texts,
                                                const std::vector<std::string>& groups,
                                                const std::vector<int>& compared);
