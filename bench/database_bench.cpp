// The music database on 100 000 generated songs: loading and saving against bare
// zlib on the same body, sorting against std::sort of the same pointers by plain
// byte comparison, SearchNext over all songs, and the memory a loaded database
// takes (measured in a child process that only loads it). Prints the ratios.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/database/databaseformat.h"
#include "core/database/musicdatabase.h"
#include "platform/testruntime.h"
#include "toolsapi/folders.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/streams.h"

namespace {

constexpr int kSongCount = 100000;

// Several syllables are multi-byte UTF-8 characters.
const char* const kSyllables[] = {"ka", "mo", "ri", "sen", "tal", "ber", "lin", "ö", "ä", "do", "ne", "ru",
                                  "fa", "gel", "hau", "stein", "wald", "ma", "ro", "ß", "vi", "el", "ton"};
const char* const kWords[] = {"Liebe", "Nacht", "Herz", "Sommer", "Regen", "Tanz", "Feuer", "Himmel", "Welt",
                              "Traum", "Zeit", "Licht", "Straße", "Über", "die", "der", "und", "im", "of",
                              "the", "love", "night", "baby", "Rock", "Song", "Blue", "Männer", "Grün"};
const char* const kGenres[] = {"Rock", "Pop", "Jazz", "Klassik", "Techno", "Hip-Hop", "Schlager", "Metal"};

// Upper-cases only the first byte, so a name that starts with a multi-byte syllable keeps it
// unchanged under the default locale.
std::string Name(std::mt19937& rng, int syllables) {
  std::string s;
  for (int i = 0; i < syllables; ++i) s += kSyllables[rng() % std::size(kSyllables)];
  s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

std::string Words(std::mt19937& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += kWords[rng() % std::size(kWords)];
  }
  return s;
}

// Built once: the generated database, its file on disk, the compressed file bytes, and the body
// inflated from them for the zlib baselines.
struct TEnv {
  TTestRuntime runtime;
  TScriptedMessages messages;
  std::string file = GetTempDir() + "melvox_database_bench.mxdb";
  std::vector<std::uint8_t> fileBytes;
  std::vector<std::uint8_t> body;  // the uncompressed body
  std::unique_ptr<TMusicDatabase> db;

  TEnv() {
    db = std::make_unique<TMusicDatabase>(nullptr, runtime, messages);
    db->SetAsynchronous(false);
    std::mt19937 rng(42);
    std::vector<std::string> artists;
    // About one artist in three gets a second name appended; rng() % 3 being non-zero adds
    // nothing.
    for (int i = 0; i < 6000; ++i) artists.push_back(Name(rng, 2 + static_cast<int>(rng() % 3)) + (rng() % 3 ? "" : " " + Name(rng, 2)));
    db->BeginUpdate();
    db->EndUpdate();
    for (int i = 0; i < kSongCount; ++i) {
      TID3Tag t;
      t.Artist = artists[rng() % artists.size()];
      t.Title = Words(rng, 1 + static_cast<int>(rng() % 4));
      t.Album = Words(rng, 1 + static_cast<int>(rng() % 3));
      t.Year = std::to_string(1960 + rng() % 61);
      t.Comment = rng() % 4 ? "" : "Gerippt von CD";
      t.FormatText = "MPEG 1 Layer 3";
      t.Length = static_cast<std::uint16_t>(60 + rng() % 500);
      t.Genre = static_cast<std::uint8_t>(rng() % 148);
      t.Bitrate = 128 + 32 * static_cast<std::uint16_t>(rng() % 5);
      t.SampleRate = 44100;
      t.ChannelMode = 3;
      t.FrameLength = 417;
      t.Track = static_cast<std::uint8_t>(1 + rng() % 20);
      t.PlayCount = rng() % 50;
      t.MainGenre = static_cast<std::uint8_t>(rng() % 20);
      // AddTime falls in 40000 … 46999.
      t.AddTime = 40000 + (rng() % 7000);
      // The trailing song index makes every path distinct, even when all other fields repeat.
      t.FileName = "/home/anna/Musik/" + std::string(kGenres[rng() % std::size(kGenres)]) + "/" + t.Artist + "/" +
                   t.Album + "/" + std::to_string(t.Track) + " - " + t.Title + " " + std::to_string(i) + ".mp3";
      db->AddSong(t.FileName, t, true, true);
    }
    db->RecreateOverViewList();
    TMemoryStream out;
    // The same bytes feed the in-memory load benchmark and the file that the child process loads.
    db->WriteDatabase(out);
    fileBytes = out.Bytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(fileBytes.data()),
                                                static_cast<std::streamsize>(fileBytes.size()));
    // The output room is a guess of 12 times the compressed size plus 1 MiB. If the body inflates
    // larger, uncompress fails and the process aborts.
    body.resize(fileBytes.size() * 12 + (1 << 20));
    uLongf size = body.size();
    // Everything after the first kDatabaseHeaderSize bytes is passed to zlib's uncompress as one
    // stream.
    if (uncompress(body.data(), &size, fileBytes.data() + kDatabaseHeaderSize,
                   fileBytes.size() - kDatabaseHeaderSize) != Z_OK)
      std::abort();
    // Shrinks the buffer to the length actually inflated.
    body.resize(size);
  }
};

// A function-local static, built on first use; main calls this before any benchmark, so generation
// is never timed.
TEnv& Env() {
  static TEnv env;
  return env;
}

void BM_Load(benchmark::State& state) {
  auto& e = Env();
  // One database is reused, and each iteration reads the whole file into it again.
  TMusicDatabase db(nullptr, e.runtime, e.messages);
  db.SetAsynchronous(false);
  for (auto _ : state) {
    // A fresh stream per iteration, so every read starts at the file's first byte.
    TMemoryStream in(e.fileBytes);
    benchmark::DoNotOptimize(db.ReadDatabase(in));
  }
}

void BM_InflateBody(benchmark::State& state) {
  auto& e = Env();
  // Sized exactly to the body, which TEnv showed is enough.
  std::vector<std::uint8_t> out(e.body.size());
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress(out.data(), &size, e.fileBytes.data() + kDatabaseHeaderSize, e.fileBytes.size() - kDatabaseHeaderSize);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Save(benchmark::State& state) {
  auto& e = Env();
  for (auto _ : state) {
    TMemoryStream out;
    benchmark::DoNotOptimize(e.db->WriteDatabase(out));
  }
}

void BM_DeflateBody(benchmark::State& state) {
  auto& e = Env();
  std::vector<std::uint8_t> out(compressBound(e.body.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    // Level 1 is zlib's fastest level, the baseline named in the save ratio.
    compress2(out.data(), &size, e.body.data(), e.body.size(), 1);
    benchmark::DoNotOptimize(out.data());
  }
}

void SortBy(benchmark::State& state, TSortType type) {
  auto& e = Env();
  for (auto _ : state) {
    // The untimed re-sort by play count means each timed sort starts from the same order, not from
    // an already sorted list.
    state.PauseTiming();
    e.db->SetSortType(TSortType::stPlayCnt);  // a different order to start from
    state.ResumeTiming();
    e.db->SetSortType(type);
  }
}

// Sorts pointers to the same songs with std::string's operator<, a plain byte comparison of the
// chosen field, after the same untimed play-count sort.
void PeerSortBy(benchmark::State& state, std::string TID3Tag::*field) {
  auto& e = Env();
  std::vector<const TID3Tag*> songs;
  for (int i = 0; i < e.db->Count(); ++i) songs.push_back(&e.db->Songs(i));
  for (auto _ : state) {
    state.PauseTiming();
    std::sort(songs.begin(), songs.end(), [](const TID3Tag* a, const TID3Tag* b) { return a->PlayCount < b->PlayCount; });
    state.ResumeTiming();
    std::sort(songs.begin(), songs.end(),
              [field](const TID3Tag* a, const TID3Tag* b) { return (a->*field) < (b->*field); });
  }
}

void BM_SortArtist(benchmark::State& s) { SortBy(s, TSortType::stArtist); }
void BM_SortTitle(benchmark::State& s) { SortBy(s, TSortType::stTitle); }
void BM_SortPath(benchmark::State& s) { SortBy(s, TSortType::stPath); }
void BM_StdSortArtist(benchmark::State& s) { PeerSortBy(s, &TID3Tag::Artist); }
void BM_StdSortTitle(benchmark::State& s) { PeerSortBy(s, &TID3Tag::Title); }
void BM_StdSortPath(benchmark::State& s) { PeerSortBy(s, &TID3Tag::FileName); }

void BM_SearchNextAll(benchmark::State& state) {
  auto& e = Env();
  e.db->SetSearchText("kein treffer");
  // Each iteration is one SearchNext call with the same search text.
  for (auto _ : state) e.db->SearchNext();  // walks every song
}

// Iterations(3) fixes the run count and adds "/iterations:3" to each name, which main uses for its
// lookups.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InflateBody)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeflateBody)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortArtist)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSortArtist)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortTitle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSortTitle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortPath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdSortPath)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchNextAll)->Unit(benchmark::kMillisecond)->Iterations(3);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keeps each run's real time in the benchmark's own unit, here milliseconds.
    for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Reads the number after the field name and the one character that follows it; atol skips further
// whitespace. It gives -1 when the field is absent.
long StatusKb(const std::string& text, const char* field) {
  const auto at = text.find(field);
  return at == std::string::npos ? -1 : std::atol(text.c_str() + at + std::strlen(field) + 1);
}

// Loads the file and prints VmHWM and VmRSS in kB (run in a fresh process, so
// that nothing of the generating process counts).
int LoadOnly(const std::string& file) {
  {
    TTestRuntime runtime;
    TScriptedMessages messages;
    TMusicDatabase db(nullptr, runtime, messages);
    db.SetAsynchronous(false);
    // On a failed load nothing is printed, so the parent's fscanf fails and reports -1.
    if (!db.LoadFromFile(file)) return 1;
    std::ifstream in("/proc/self/status");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Printed while the database is still alive: VmHWM is the peak resident size and VmRSS the
    // current one, both in kB from Linux's /proc.
    std::printf("%ld %ld\n", StatusKb(text, "VmHWM:"), StatusKb(text, "VmRSS:"));
  }
  return 0;
}

void MeasureMemory(const std::string& file) {
  // Runs this same executable again through /proc/<pid>/exe in load-only mode, so the memory
  // figures cover only a load.
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --load-only '" + file + "'";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return;
  long hwm = -1, rss = -1;
  // If both numbers cannot be read, both become -1, which prints as about -0.0 MB.
  if (std::fscanf(p, "%ld %ld", &hwm, &rss) != 2) hwm = rss = -1;
  pclose(p);
  std::printf("memory with %d songs loaded (fresh process): VmHWM %.1f MB, VmRSS %.1f MB (aim below 80 MB)\n",
              kSongCount, hwm / 1024.0, rss / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before benchmark::Initialize, so the child process loads and reports memory but runs
  // no benchmarks.
  if (argc == 3 && std::strcmp(argv[1], "--load-only") == 0) return LoadOnly(argv[2]);
  benchmark::Initialize(&argc, argv);
  auto& e = Env();
  std::printf("database: %d songs, file %.1f MB, body %.1f MB\n", e.db->Count(), e.fileBytes.size() / 1e6,
              e.body.size() / 1e6);
  // The memory is measured before the benchmarks start, on the file TEnv just wrote.
  MeasureMemory(e.file);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Looks up both runs by name with the "/iterations:3" suffix and prints nothing if either one is
  // missing.
  const auto ratio = [&](const char* a, const char* b, const char* what, const char* aim) {
    const auto ia = reporter.times.find(std::string(a) + "/iterations:3");
    const auto ib = reporter.times.find(std::string(b) + "/iterations:3");
    if (ia == reporter.times.end() || ib == reporter.times.end()) return;
    std::printf("%-34s %8.1f ms vs %8.1f ms  ratio %.2f%s\n", what, ia->second, ib->second, ia->second / ib->second, aim);
  };
  ratio("BM_Load", "BM_InflateBody", "load / bare inflate:", " (aim <= 3)");
  ratio("BM_Save", "BM_DeflateBody", "save / bare deflate level 1:", " (aim <= 2)");
  ratio("BM_SortArtist", "BM_StdSortArtist", "sort by artist / std::sort bytes:", "");
  ratio("BM_SortTitle", "BM_StdSortTitle", "sort by title / std::sort bytes:", "");
  ratio("BM_SortPath", "BM_StdSortPath", "sort by path / std::sort bytes:", "");
  const auto s = reporter.times.find("BM_SearchNextAll/iterations:3");
  if (s != reporter.times.end()) std::printf("SearchNext over all %d songs: %.1f ms\n", kSongCount, s->second);
  // Removes the temporary database file that TEnv wrote.
  std::remove(e.file.c_str());
  benchmark::Shutdown();
  return 0;
}
