// Tag reading speed: ReadID3Tag against TagLib over a generated collection of
// 2000 MP3 files (ID3v1, ID3v2, both; some with large pictures). Both readers
// take title, artist, album, year, track, genre, length, bitrate and sample rate.
// The collection is made once into /tmp/melvox-tagbench from four short lame
// files; every pass runs on a warm page cache.

#include <benchmark/benchmark.h>

#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/readid3tag.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFileCount = 2000;
constexpr const char* kRoot = "/tmp/melvox-tagbench";
constexpr const char* kReadyMark = "ready-3";

using Bytes = std::vector<unsigned char>;

// Reads the whole file into memory in binary mode, so bytes come back without any newline
// translation.
Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ID3v2.3 frame layout: four-byte id, body size as a plain big-endian 32-bit number, then two flag
// bytes left zero. A 12-byte body gives size bytes 0 0 0 12.
void AppendFrame(Bytes& tag, const char* id, const Bytes& body) {
  tag.insert(tag.end(), id, id + 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) tag.push_back(static_cast<unsigned char>(n >> s));
  tag.push_back(0);
  tag.push_back(0);
  tag.insert(tag.end(), body.begin(), body.end());
}

// Text frame body: encoding byte 0 then the Latin-1 bytes, or encoding 1 with a little-endian byte
// order mark and a zero after each char, so the text must be ASCII. "Ab" becomes 1 FF FE 'A' 0 'b'
// 0; no terminator follows.
Bytes TextBody(const std::string& text, bool utf16) {
  Bytes b;
  if (!utf16) {
    b.push_back(0);
    b.insert(b.end(), text.begin(), text.end());
    return b;
  }
  b = {1, 0xFF, 0xFE};
  for (char c : text) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(0);
  }
  return b;
}

// Builds a whole ID3v2.3 tag: odd i stores title, artist and album as UTF-16, while year, track
// and genre stay Latin-1.
Bytes ID3v2(int i, std::size_t pictureBytes) {
  Bytes body;
  const bool utf16 = i % 2 == 1;
  AppendFrame(body, "TIT2", TextBody("Title " + std::to_string(i), utf16));
  AppendFrame(body, "TPE1", TextBody("Artist " + std::to_string(i % 97), utf16));
  AppendFrame(body, "TALB", TextBody("Album " + std::to_string(i % 211), utf16));
  AppendFrame(body, "TYER", TextBody(std::to_string(1960 + i % 60), false));
  AppendFrame(body, "TRCK", TextBody(std::to_string(1 + i % 20), false));
  AppendFrame(body, "TCON", TextBody("(" + std::to_string(i % 148) + ")", false));
  if (pictureBytes > 0) {
    // APIC body: encoding 0, the MIME type with its zero terminator, picture type 3, an empty
    // zero-terminated description, then pictureBytes of patterned filler.
    Bytes pic = {0};
    const std::string mime = "image/jpeg";
    pic.insert(pic.end(), mime.begin(), mime.end());
    pic.insert(pic.end(), {0, 3, 0});
    for (std::size_t k = 0; k < pictureBytes; ++k) pic.push_back(static_cast<unsigned char>(k * 7 + i));
    AppendFrame(body, "APIC", pic);
  }
  body.insert(body.end(), 512, 0);  // padding
  // The header size counts frames and padding but not the 10 header bytes, and is stored syncsafe,
  // 7 bits per byte: n = 1000 gives 0 0 7 104.
  const auto n = static_cast<std::uint32_t>(body.size());
  body.insert(body.begin(), {'I', 'D', '3', 3, 0, 0, static_cast<unsigned char>((n >> 21) & 0x7F),
                             static_cast<unsigned char>((n >> 14) & 0x7F),
                             static_cast<unsigned char>((n >> 7) & 0x7F), static_cast<unsigned char>(n & 0x7F)});
  return body;
}

// ID3v1.1 layout: 30-byte title, artist and album at 3, 33 and 63, a 4-byte year at 93; byte 125
// stays zero so byte 126 reads as the track, and byte 127 is the genre.
Bytes ID3v1(int i) {
  Bytes b(128, 0);
  b[0] = 'T', b[1] = 'A', b[2] = 'G';
  auto put = [&](std::size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + at); };
  put(3, "Title " + std::to_string(i));
  put(33, "Artist " + std::to_string(i % 97));
  put(63, "Album " + std::to_string(i % 211));
  put(93, std::to_string(1960 + i % 60));
  b[126] = static_cast<unsigned char>(1 + i % 20);
  b[127] = static_cast<unsigned char>(i % 148);
  return b;
}

// Builds the collection when it is not there yet; returns its files.
std::vector<std::string> Collection() {
  const fs::path root = kRoot;
  std::vector<std::string> files;
  for (int i = 0; i < kFileCount; ++i) files.push_back((root / ("song" + std::to_string(i) + ".mp3")).string());
  // An existing mark returns the fixed names without looking at the files; the mark is written
  // only after every file, so an interrupted build starts over from remove_all.
  if (fs::exists(root / kReadyMark)) return files;

  fs::remove_all(root);
  fs::create_directories(root / "base");
  const std::string base = (root / "base").string();
  const std::string make =
      "cd '" + base + "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 sine 550 vol 0.5 && "
      "lame --quiet -b 128 tone.wav cbr.mp3 && lame --quiet -V 4 tone.wav vbr.mp3 && "
      "lame --quiet -b 64 --resample 22.05 tone.wav m2.mp3 && lame --quiet -m m -b 96 tone.wav mono.mp3";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "Die Testsammlung braucht sox und lame.\n");
    std::exit(1);
  }
  // The four encodings are used in turn, chosen by i % 4.
  const std::vector<Bytes> audio = {ReadFile(root / "base/cbr.mp3"), ReadFile(root / "base/vbr.mp3"),
                                    ReadFile(root / "base/m2.mp3"), ReadFile(root / "base/mono.mp3")};
  for (int i = 0; i < kFileCount; ++i) {
    // Kinds by i % 20: ID3v1 only, ID3v2 only, both; every tenth file with a
    // 64 KB picture, every twentieth with a 400 KB one.
    const int kind = i % 20;
    // Example: i = 38 gives kind 18, both tags and a 400 KB picture; i = 9 gives ID3v2 only with
    // 64 KB; i = 3 gives ID3v1 only.
    const bool v1 = kind < 6 || kind >= 12;
    const bool v2 = kind >= 6;
    const std::size_t picture = kind == 18 ? 400 * 1024 : kind == 19 || kind == 9 ? 64 * 1024 : 0;
    Bytes file;
    // ID3v2 goes in front of the audio, ID3v1 after it.
    if (v2) file = ID3v2(i, picture);
    const Bytes& a = audio[static_cast<std::size_t>(i) % audio.size()];
    file.insert(file.end(), a.begin(), a.end());
    if (v1) {
      const Bytes tag = ID3v1(i);
      file.insert(file.end(), tag.begin(), tag.end());
    }
    std::ofstream(files[static_cast<std::size_t>(i)], std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  std::ofstream(root / kReadyMark) << "ok\n";
  return files;
}

// Built on first use and kept; main calls this before the benchmarks so building is never timed.
const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = Collection();
  return files;
}

struct TSummary {
  std::string title, artist, album, year;
  unsigned track = 0, genre = 0, length = 0, bitrate = 0, rate = 0;
};

// Adds lengths and numbers from every file into one sum that is handed to DoNotOptimize, so no
// read can be dropped; the value itself means nothing.
std::size_t OwnPass() {
  std::size_t sum = 0;
  TReadID3TagOptions options;
  for (const auto& f : Files()) {
    TID3Tag tag;
    ReadID3Tag(f, tag, options);
    const TSummary s{tag.Title, tag.Artist, tag.Album, tag.Year, tag.Track, tag.Genre,
                     tag.Length, tag.Bitrate, tag.SampleRate};
    sum += s.title.size() + s.artist.size() + s.album.size() + s.year.size() + s.track + s.genre + s.length +
           s.bitrate + s.rate;
  }
  return sum;
}

std::size_t TagLibPass() {
  std::size_t sum = 0;
  for (const auto& f : Files()) {
    // Audio properties are read at Average accuracy; genre counts as its string length and year
    // becomes text, so both passes fill the same summary.
    TagLib::MPEG::File file(f.c_str(), true, TagLib::AudioProperties::Average);
    TSummary s;
    if (const TagLib::Tag* tag = file.tag()) {
      s.title = tag->title().to8Bit(true);
      s.artist = tag->artist().to8Bit(true);
      s.album = tag->album().to8Bit(true);
      s.year = std::to_string(tag->year());
      s.track = tag->track();
      s.genre = tag->genre().size();
    }
    if (const TagLib::AudioProperties* p = file.audioProperties()) {
      s.length = static_cast<unsigned>(p->lengthInSeconds());
      s.bitrate = static_cast<unsigned>(p->bitrate());
      s.rate = static_cast<unsigned>(p->sampleRate());
    }
    sum += s.title.size() + s.artist.size() + s.album.size() + s.year.size() + s.track + s.genre + s.length +
           s.bitrate + s.rate;
  }
  return sum;
}

// Seconds of each timed pass, kept for main to print medians after the benchmarks.
std::vector<double> ownSeconds, tagLibSeconds;

// Pass is fixed at compile time; one untimed pass comes first, then each iteration times one full
// pass over all files and stores its seconds.
template <std::size_t (*Pass)()>
void RunPasses(benchmark::State& state, std::vector<double>& seconds) {
  Pass();  // warm the page cache and the reader
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Pass());
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // kIsRate divides the count by elapsed time: 5 passes of 2000 files in 2 s report 5000 files/s.
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(Files().size() * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadID3Tag(benchmark::State& state) { RunPasses<OwnPass>(state, ownSeconds); }
void BM_TagLib(benchmark::State& state) { RunPasses<TagLibPass>(state, tagLibSeconds); }

BENCHMARK(BM_ReadID3Tag)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TagLib)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Works on a copy, so the caller's order stays; an even count takes the upper middle, and empty
// gives 0, which makes main skip its report.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Files();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratio is peer / own, so a value above 1 means ReadID3Tag got through the files faster than
  // TagLib.
  const double own = Median(ownSeconds), peer = Median(tagLibSeconds);
  if (own > 0 && peer > 0) {
    const double n = static_cast<double>(Files().size());
    std::printf("Median über %zu/%zu Durchläufe, %zu Dateien:\n", ownSeconds.size(), tagLibSeconds.size(),
                Files().size());
    std::printf("  ReadID3Tag: %.0f Dateien/s\n  TagLib:     %.0f Dateien/s\n  Verhältnis: %.2f\n", n / own,
                n / peer, peer / own);
  }
  return 0;
}
