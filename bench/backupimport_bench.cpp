// The backup-CD comparison: 500 new files (half of them near copies of database
// songs) against a generated 20 000-song database, the length-pruned matcher
// against comparing every song (same matches checked, ratio printed); and the
// similar-artists search over 2 000 artists. Medians of the runs given (default 3).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/database/backupimport.h"
#include "core/database/musicdatabase.h"
#include "core/database/similarartists.h"
#include "platform/testruntime.h"
#include "testing/scriptedmessages.h"
#include "tests/support/songnames.h"
#include "toolsapi/text.h"

namespace {

using TClock = std::chrono::steady_clock;

// Elapsed time since `from` on the steady clock, as fractional seconds.
double Seconds(TClock::time_point from) { return std::chrono::duration<double>(TClock::now() - from).count(); }

// Takes the vector by value so sorting leaves the caller's copy alone; it returns the element at
// size/2, so for the default 3 runs that is index 1 of the sorted times.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The optional first argument is the run count, never below 1: a non-numeric argument gives atoi
  // 0, and that becomes 1 run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // Line buffering makes each result line appear as soon as it is printed, even when stdout is a
  // pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A fixed seed makes the 20000 songs, and so every timing input, the same on each start.
  const auto songs = testsupport::TSongNameGenerator(20261209).Make(20000);
  std::vector<std::string> texts;
  // The matcher compares lower-cased "artist - title" texts; the new files below are built in the
  // same form.
  for (const auto& s : songs) texts.push_back(LowerCase(s.Artist + " - " + s.Title));
  std::vector<std::string> fresh;
  const auto others = testsupport::TSongNameGenerator(4711).Make(250);
  // Each of the 250 steps adds two texts, giving the 500 new files the output reports.
  for (int k = 0; k < 250; ++k) {
    // The step of 79 spreads the picks over the database; for example k = 3 takes song 237.
    std::string t = texts[static_cast<std::size_t>(k * 79 % 20000)];
    // Odd k gets its middle character replaced by '#', making a near copy. Even k stays an exact
    // copy.
    if (k % 2 == 1 && t.size() > 4) t[t.size() / 2] = '#';  // a near copy
    fresh.push_back(t);
    // The second text comes from a generator with a different seed, not from the database list.
    fresh.push_back(LowerCase(others[static_cast<std::size_t>(k)].Artist + " - " + others[static_cast<std::size_t>(k)].Title));
  }

  std::vector<int> fastMatches, naiveMatches;
  std::vector<double> times;
  long long compared = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = TClock::now();
    // The matcher is built inside the timed region, so its setup counts in the pruned time.
    const TBackupMatcher matcher(texts);
    fastMatches.clear();
    for (const auto& t : fresh) {
      double s = 0;
      // Best returns a song index, or a negative value when nothing matches, as the count below
      // assumes. The score written to s is not used.
      fastMatches.push_back(matcher.Best(t, s));
    }
    times.push_back(Seconds(t0));
    // The comparison count comes from the last run; every run sees the same input.
    compared = matcher.Compared();
  }
  const double fast = Median(times);
  // The every-song search runs only once, so its time is a single measurement, not a median.
  const TBackupMatcher matcher(texts);
  const auto t1 = TClock::now();
  for (const auto& t : fresh) {
    double s = 0;
    naiveMatches.push_back(matcher.BestNaive(t, s));
  }
  const double naive = Seconds(t1);
  // The two index lists must agree position by position, including the no-match entries.
  const bool same = fastMatches == naiveMatches;
  const long long matched = std::count_if(fastMatches.begin(), fastMatches.end(), [](int m) { return m >= 0; });
  std::printf("500 new files against 20000 songs: %lld matches, identical: %s\n", matched, same ? "ja" : "NEIN");
  std::printf("  every song        %8.3f s\n", naive);
  // 500 × 20000 = 10 000 000 pairs would be compared without pruning.
  std::printf("  bound-pruned      %8.3f s   ratio %.1fx (%lld of %lld pairs compared)\n", fast, naive / fast,
              compared, 500LL * 20000LL);

  // 2 000 artists (each with two songs) for the similar-artists search.
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  const auto names = testsupport::TSongNameGenerator(99).Make(40000);
  std::vector<std::string> artists;
  for (const auto& n : names) {
    if (std::find(artists.begin(), artists.end(), n.Artist) == artists.end()) artists.push_back(n.Artist);
    // Stops at 2000 distinct artists, or earlier if the 40000 names hold fewer.
    if (artists.size() == 2000) break;
  }
  for (std::size_t a = 0; a < artists.size(); ++a)
    for (int k = 0; k < 2; ++k) {
      TID3Tag t;
      t.FileName = "/m/" + std::to_string(a) + "-" + std::to_string(k) + ".mp3";
      t.Artist = artists[a];
      t.Title = "Song " + std::to_string(k);
      // Every seventh artist (a % 7 == 0) gets main genres 1 and 2 for its two songs; all other
      // artists get 1 for both. For example, a = 0 gives 1 and 2, and a = 1 gives 1 and 1.
      t.MainGenre = static_cast<std::uint8_t>(1 + (a % 7 == 0 ? k : 0));
      db.AddSong(t.FileName, t, false, true);
    }
  // Runs once after all songs are added and before the search reads the database.
  db.RecreateOverViewList();
  std::vector<double> simTimes;
  std::vector<std::string> lines;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = TClock::now();
    // The lines of the last run are kept for the comparison with the every-pair result.
    lines = SimilarArtistLines(db);
    simTimes.push_back(Seconds(t0));
  }
  const auto t2 = TClock::now();
  const std::vector<std::string> naiveLines = SimilarArtistLinesNaive(db);
  const double simNaive = Seconds(t2);
  std::printf("similar artists, %d artists: %zu lines, identical: %s\n", db.Artists().Count(), lines.size(),
              lines == naiveLines ? "ja" : "NEIN");
  std::printf("  every pair        %8.3f s\n", simNaive);
  std::printf("  bound-pruned      %8.3f s   ratio %.1fx\n", Median(simTimes), simNaive / Median(simTimes));
  // The exit status is 0 only when both searches agreed with their every-song or every-pair peer.
  return same && lines == naiveLines ? 0 : 1;
}
