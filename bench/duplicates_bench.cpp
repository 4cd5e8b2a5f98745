// The duplicate search over generated collections with planted near-duplicates:
// all pairs of 20 000 songs, pruned finder against the plain all-pairs loop
// (same rows checked, ratio printed), and the pruned finder on 100 000 songs.
// Figures are medians of the runs given (default 3 each; the plain loop runs
// once, in full). Wall time and the process's CPU time are both printed: on a
// machine shared with other work the CPU time is the steadier measure of the
// work done.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/database/duplicates.h"
#include "tests/support/songnames.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point from) { return std::chrono::duration<double>(TClock::now() - from).count(); }

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TTiming {
  double Wall = 0;
  double Cpu = 0;
};

struct TCase {
  std::vector<std::string> texts, groups;
  std::vector<int> all;
};

TCase Make(int count, bool within) {
  TCase c;
  for (const auto& s : testsupport::TSongNameGenerator(20261209).Make(count)) {
    c.texts.push_back(AsciiLower(within ? s.Title : s.Artist + " - " + s.Title));
    if (within) c.groups.push_back(AsciiLower(s.Artist));
  }
  for (int i = 0; i < count; ++i) c.all.push_back(i);
  return c;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TTiming TimeFast(const TCase& c, int threads, int runs, std::vector<TDuplicatePair>* rows) {
  std::vector<double> walls, cpus;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = TClock::now();
    const double c0 = CpuNow();
    const TDuplicateFinder finder(c.texts, c.groups);
    auto found = finder.Search(c.all, threads);
    walls.push_back(Seconds(t0));
    cpus.push_back(CpuNow() - c0);
    if (rows) *rows = std::move(found);
  }
  return {Median(walls), Median(cpus)};
}

bool Same(const std::vector<TDuplicatePair>& a, const std::vector<TDuplicatePair>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].Song1 != b[k].Song1 || a[k].Song2 != b[k].Song2 || a[k].Value != b[k].Value) return false;
  }
  return true;
}

}  // namespace

// duplicates_bench [runs of 20 000] [runs of 100 000]
// duplicates_bench --size N [threads] [runs]: the pruned finder alone (for profiling).
int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 2 && std::string(argv[1]) == "--size") {
    const TCase c = Make(std::atoi(argv[2]), false);
    std::vector<TDuplicatePair> rows;
    const TTiming t = TimeFast(c, argc > 3 ? std::atoi(argv[3]) : 2, argc > 4 ? std::max(1, std::atoi(argv[4])) : 1, &rows);
    std::printf("%s songs, all pairs: %.3f s wall, %.3f s cpu (%zu rows)\n", argv[2], t.Wall, t.Cpu, rows.size());
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int bigRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const TCase c20 = Make(20000, false);
  std::vector<TDuplicatePair> fastRows;
  const TTiming fast1 = TimeFast(c20, 1, runs, &fastRows);
  const TTiming fast2 = TimeFast(c20, 2, runs, nullptr);
  const auto t0 = TClock::now();
  const double c0 = CpuNow();
  const auto naive = NaiveDuplicatePairs(c20.texts, c20.groups, c20.all);
  const TTiming plain{Seconds(t0), CpuNow() - c0};
  const bool same = Same(fastRows, naive);
  std::printf("20000 songs, all pairs (artist - title): %zu rows, rows identical: %s\n", naive.size(),
              same ? "yes" : "NO");
  std::printf("                    wall         cpu        ratio wall  ratio cpu\n");
  std::printf("  plain loop        %8.3f s  %8.3f s\n", plain.Wall, plain.Cpu);
  std::printf("  pruned, 1 thread  %8.3f s  %8.3f s  %8.1fx  %8.1fx\n", fast1.Wall, fast1.Cpu,
              plain.Wall / fast1.Wall, plain.Cpu / fast1.Cpu);
  std::printf("  pruned, 2 threads %8.3f s  %8.3f s  %8.1fx  %8.1fx\n", fast2.Wall, fast2.Cpu,
              plain.Wall / fast2.Wall, plain.Cpu / fast2.Cpu);

  const TCase w20 = Make(20000, true);
  const TTiming within = TimeFast(w20, 2, runs, nullptr);
  std::printf("20000 songs, within artists, 2 threads: %.3f s wall, %.3f s cpu\n", within.Wall, within.Cpu);

  const TCase c100 = Make(100000, false);
  std::vector<TDuplicatePair> rows100;
  const TTiming big = TimeFast(c100, 2, bigRuns, &rows100);
  std::printf("100000 songs, all pairs, 2 threads (median of %d): %.3f s wall, %.3f s cpu (%zu rows)\n", bigRuns,
              big.Wall, big.Cpu, rows100.size());
  return same ? 0 : 1;
}
