// CompStr against a textbook dynamic-programming Levenshtein on the same
// "Artist - Title" pairs; prints pairs per second and the ratio of the two.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "toolsapi/compstr.h"
#include "toolsapi/text.h"

namespace {

// Half of these pairs are edited copies and half are independent songs.
constexpr std::size_t kPairCount = 4096;

// Umlauts and ß give multi-byte UTF-8 characters, so both measures must work on code points, not
// bytes.
const std::vector<std::string> kArtists = {
    "Abba", "Die Ärzte", "Motörhead", "Herbert Grönemeyer", "Die Toten Hosen", "Queen",
    "The Rolling Stones", "Blümchen", "Böhse Onkelz", "Nena", "Kraftwerk", "Falco",
    "Mötley Crüe", "Udo Jürgens", "Peter Maffay", "Tocotronic", "Deichkind", "Silbermond",
    "Wir sind Helden", "Juli", "Söhne Mannheims", "Fettes Brot", "Münchener Freiheit"};
const std::vector<std::string> kTitles = {
    "Waterloo", "Schrei nach Liebe", "Ace of Spades", "Männer", "Tage wie diese",
    "Bohemian Rhapsody", "Paint It Black", "Herz an Herz", "Nur die Besten sterben jung",
    "99 Luftballons", "Das Model", "Rock Me Amadeus", "Kickstart My Heart",
    "Griechischer Wein", "Über sieben Brücken", "Let There Be Rock", "Remmidemmi",
    "Symphonie", "Geht's noch", "Perfekte Welle", "Geile Zeit", "Für immer und dich",
    "Schüttel deinen Speck", "Ohne dich"};

// Works on UTF-32 so that each edit inserts, deletes or replaces one whole code point. It makes 0
// to 3 edits, and stops early if the string becomes empty.
std::string Mutate(const std::string& text, std::mt19937& rng) {
  std::u32string s = Utf8ToUtf32(text);
  static const std::u32string kLetters = U"abcdeinorstäöüß ";
  const int edits = static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    // `at` is always below the size, so an insert never goes at the very end and a delete or
    // replace always hits an existing character.
    const std::size_t at = rng() % s.size();
    const char32_t c = kLetters[rng() % kLetters.size()];
    switch (rng() % 3) {
      case 0: s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), c); break;
      case 1: s.erase(s.begin() + static_cast<std::ptrdiff_t>(at)); break;
      default: s[at] = c; break;
    }
  }
  return Utf32ToUtf8(s);
}

struct TPair {
  std::string a;
  std::string b;
};

// Half near-duplicates (typos, lower case), half unrelated songs, as a
// duplicate search compares them.
const std::vector<TPair>& Pairs() {
  // Built once on the first call with seed 42, so the agreement check and both benchmarks see the
  // same 4096 pairs.
  static const std::vector<TPair> pairs = [] {
    std::mt19937 rng(42);
    std::vector<TPair> out;
    out.reserve(kPairCount);
    auto song = [&] {
      return kArtists[rng() % kArtists.size()] + " - " + kTitles[rng() % kTitles.size()];
    };
    for (std::size_t i = 0; i < kPairCount; ++i) {
      const std::string a = song();
      // Even i gives an edited copy of a; odd i gives an independently drawn song, which can still
      // equal a by chance.
      std::string b = i % 2 == 0 ? Mutate(a, rng) : song();
      // Every fifth pair has b lower-cased. Pairs 0, 10, 20 and so on are both edited and
      // lower-cased.
      if (i % 5 == 0) b = LowerCase(b);
      out.push_back({a, b});
    }
    return out;
  }();
  return pairs;
}

// The peer: the textbook two-row dynamic programme, with its buffers kept
// between calls so that only the algorithm differs.
double DynamicProgrammingCompStr(std::string_view a, std::string_view b) {
  // Static buffers keep their capacity between calls, so no allocation is timed after the first
  // call.
  static std::u32string s;
  static std::u32string t;
  static std::vector<std::size_t> row;
  s.clear();
  t.clear();
  // NextUtf8Char advances pos past one encoded character and returns its code point.
  for (std::size_t pos = 0; pos < a.size();) s.push_back(NextUtf8Char(a, pos));
  for (std::size_t pos = 0; pos < b.size();) t.push_back(NextUtf8Char(b, pos));
  // Two empty strings count as identical. This also keeps `longest` below from being 0; if only
  // one string is empty, the other's length is the divisor.
  if (s.empty() && t.empty()) return 100.0;
  row.resize(t.size() + 1);
  // Row 0 holds the distance from the empty prefix of s to each prefix of t, that is 0, 1, …, |t|.
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= s.size(); ++i) {
    // `diag` carries the previous row's value at j-1, which is needed for substitution after
    // row[j-1] is overwritten.
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= t.size(); ++j) {
      const std::size_t up = row[j];
      // The minimum of deletion, insertion and substitution (free when the code points match).
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (s[i - 1] == t[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  const double longest = static_cast<double>(std::max(s.size(), t.size()));
  // Turns the distance into a percentage of the longer length. For example, "abc" against "abd"
  // has distance 1 and length 3, giving 66.67.
  return 100.0 * (1.0 - static_cast<double>(row[t.size()]) / longest);
}

// The measure is a template argument, so both benchmarks run the same loop and differ only in the
// function called.
template <double (*Measure)(std::string_view, std::string_view)>
void BM_Pairs(benchmark::State& state) {
  const auto& pairs = Pairs();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& p : pairs) sum += Measure(p.a, p.b);
    // Keeps the summed results alive, so the calls cannot be removed as unused.
    benchmark::DoNotOptimize(sum);
  }
  // One item per pair, so items_per_second is pairs per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs.size()));
}

void BM_CompStr(benchmark::State& state) { BM_Pairs<CompStr>(state); }
void BM_DynamicProgramming(benchmark::State& state) { BM_Pairs<DynamicProgrammingCompStr>(state); }

BENCHMARK(BM_CompStr);
BENCHMARK(BM_DynamicProgramming);

// Console output plus the pairs per second of each run, for the ratio.
class TRateReporter : public benchmark::ConsoleReporter {
 public:
  // Records each run's items_per_second under its benchmark name before the normal console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Rate(const std::string& name) const {
    const auto it = rates_.find(name);
    // Gives 0 for a benchmark that did not run, for example one excluded by a filter; main then
    // prints no ratio.
    return it == rates_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Both measures must agree before their speed means anything.
  for (const auto& p : Pairs()) {
    // The results must be exactly equal as doubles; one differing pair ends the program before any
    // timing.
    if (CompStr(p.a, p.b) != DynamicProgrammingCompStr(p.a, p.b)) {
      std::fprintf(stderr, "CompStr and the dynamic programme differ on \"%s\" / \"%s\"\n",
                   p.a.c_str(), p.b.c_str());
      return 1;
    }
  }

  TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Rate("BM_CompStr");
  const double peer = reporter.Rate("BM_DynamicProgramming");
  // The ratio appears only when both benchmarks produced a rate.
  if (ours > 0 && peer > 0) {
    std::printf("CompStr: %.2f million pairs/s, dynamic programming: %.2f million pairs/s, "
                "ratio %.1fx\n",
                ours / 1e6, peer / 1e6, ours / peer);
  }
  benchmark::Shutdown();
  return 0;
}
