// Decoder speed: the core against libmpg123 on the same 10-minute files (128 kbit/s
// CBR, VBR, Layer II), made once into a cache folder below /tmp with lame and
// twolame from a generated signal. Prints both times (medians), the real-time
// factors and the ratio.
//
// `decoder_bench --once=core|mpg123 FILE` decodes FILE once and prints the sample
// count: a run for instruction counting (valgrind --tool=callgrind), whose figures
// do not depend on the load of the machine.

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/mpeg/mpeg_decoder.h"

namespace {

namespace fs = std::filesystem;

// The file is 600 s at 44100 Hz, so 26,460,000 stereo frames and 105,840,000 bytes of PCM, which
// still fits the 32-bit sizes in the WAV header.
constexpr int kRate = 44100;
constexpr int kSeconds = 600;
const fs::path kCache = "/tmp/melvox-decoder-bench";

// A cached file name paired with the shell command that makes it from the WAV; kFiles' order
// drives both generation and the report rows.
struct TBenchFile {
  const char* name;
  const char* command;  // %s: input WAV, %s: output
};
constexpr TBenchFile kFiles[] = {
    {"cbr128.mp3", "lame --quiet -b 128 %s %s"},
    {"vbr.mp3", "lame --quiet -V 2 %s %s"},
    {"layer2.mp2", "twolame --quiet -b 192 %s %s"},
};

// Writes a canonical 44-byte-header PCM WAV, 16-bit stereo, with every header field little-endian
// through put.
void WriteSignal(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  const std::uint32_t frames = kRate * kSeconds, data = frames * 4;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  out.write("RIFF", 4);
  put(36 + data, 4);
  out.write("WAVEfmt ", 8);
  // fmt chunk: size 16, format 1 (PCM), 2 channels, rate, byte rate rate*4, block align 4, 16 bits
  // per sample.
  put(16, 4); put(1, 2); put(2, 2); put(kRate, 4); put(kRate * 4, 4); put(4, 2); put(16, 2);
  out.write("data", 4);
  put(data, 4);
  // A fixed seed makes the noise repeat from run to run with the same standard library.
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 800.0);
  std::vector<std::int16_t> block;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Chords that change every two seconds, noise, and a click each half second.
    const double t = static_cast<double>(i) / kRate;
    // The semitone index is whole two-second steps mod 12, so the pitch climbs one octave every 24
    // s; at t = 5 s the index is 2 and base is 110*2^(2/12), about 123.5 Hz.
    const double base = 110.0 * std::pow(2.0, static_cast<int>(t / 2) % 12 / 12.0);
    // Only the first 200 samples of each 22050-sample half second carry a click, decaying by e
    // every 30 samples: 9000 at offset 0, about 3311 at offset 30.
    const double click = (i % (kRate / 2)) < 200 ? 9000.0 * std::exp(-(i % (kRate / 2)) / 30.0) : 0.0;
    for (int ch = 0; ch < 2; ++ch) {
      double v = 0.0;
      // Four harmonics at 3000/h; the right channel (ch = 1) runs at 1.5 times the frequency so
      // the channels differ.
      for (int h = 1; h <= 4; ++h) v += 3000.0 / h * std::sin(2 * M_PI * base * h * (1 + 0.5 * ch) * t);
      v += noise(rng) + click;
      // Tones (at most 6250), noise and click can exceed the 16-bit range, hence the clamp before
      // narrowing.
      block.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
    }
    // Flushing every 65536 samples (32768 frames) keeps memory bounded; the remainder is written
    // after the loop.
    if (block.size() >= 65536) {
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
      block.clear();
    }
  }
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
}

void PrepareFiles() {
  fs::create_directories(kCache);
  const fs::path wav = kCache / "signal.wav";
  bool need = false;
  // Any one missing encoding triggers the preparation; existing ones are kept.
  for (const auto& f : kFiles) need = need || !fs::exists(kCache / f.name);
  if (!need) return;
  std::fprintf(stderr, "Erzeuge Testdateien in %s ...\n", kCache.c_str());
  if (!fs::exists(wav)) WriteSignal(wav);
  for (const auto& f : kFiles) {
    if (fs::exists(kCache / f.name)) continue;
    char cmd[1024];
    // Encoding to a .part name and renaming afterwards keeps an interrupted encoder from leaving a
    // file that the exists check would accept next time.
    const fs::path tmp = kCache / (std::string(f.name) + ".part");
    std::snprintf(cmd, sizeof cmd, f.command, wav.c_str(), tmp.c_str());
    if (std::system(cmd) != 0) {
      std::fprintf(stderr, "Kodierer fehlgeschlagen: %s\n", cmd);
      std::exit(1);
    }
    fs::rename(tmp, kCache / f.name);
  }
}

// Keys are "core/" or "mpg123/" plus the file name; gSamples keeps the last decode's count per
// key.
std::map<std::string, std::vector<double>> gTimes;  // "core/name" -> seconds per run
std::map<std::string, std::uint64_t> gSamples;

std::uint64_t DecodeCore(const std::string& file) {
  TMpegFileInput input(file);
  TMpegDecoder decoder(input);
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  std::uint64_t samples = 0;
  for (;;) {
    const TDecodedFrame f = decoder.DecodeFrame(pcm);
    // Any status other than Frame ends the loop, end of stream and errors alike.
    if (f.status != TDecodeStatus::Frame) break;
    samples += static_cast<std::uint64_t>(f.samples);
    benchmark::DoNotOptimize(pcm.data());
  }
  return samples;
}

std::uint64_t DecodeMpg123(const std::string& file) {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  // Gapless trimming off and stereo forced with only 44100 Hz signed 16-bit allowed, so every
  // output frame is exactly 4 bytes.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO, 0.0);
  mpg123_format_none(mh);
  mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  std::uint64_t bytes = 0;
  if (mpg123_open(mh, file.c_str()) == MPG123_OK) {
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
      std::size_t done = 0;
      const int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
      bytes += done;
      benchmark::DoNotOptimize(buf.data());
      // Stops on the first code other than OK or NEW_FORMAT, including the end of the stream; a
      // failed open leaves bytes at 0.
      if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  // Four bytes per stereo frame: 4608 bytes give 1152.
  return bytes / 4;
}

void Run(benchmark::State& state, bool core, const std::string& name) {
  const std::string file = (kCache / name).string();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t samples = core ? DecodeCore(file) : DecodeMpg123(file);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    gTimes[(core ? "core/" : "mpg123/") + name].push_back(s);
    gSamples[(core ? "core/" : "mpg123/") + name] = samples;
  }
}

// Takes the upper middle for even sizes; an empty vector gives 0, which main uses to skip a row.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::string(argv[1]) == "--once=core" || std::string(argv[1]) == "--once=mpg123")) {
    const bool core = std::string(argv[1]) == "--once=core";
    const std::uint64_t samples = core ? DecodeCore(argv[2]) : DecodeMpg123(argv[2]);
    std::printf("%llu Abtastwerte\n", static_cast<unsigned long long>(samples));
    return samples > 0 ? 0 : 1;
  }
  PrepareFiles();
  for (const auto& f : kFiles) {
    for (bool core : {true, false}) {
      // One iteration is a full 10-minute decode, so each of the three repetitions adds exactly
      // one time to gTimes.
      benchmark::RegisterBenchmark(((core ? "Core/" : "Mpg123/") + std::string(f.name)).c_str(),
                                   [core, name = std::string(f.name)](benchmark::State& s) { Run(s, core, name); })
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(3)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond);
    }
  }
  // Benchmarks that a filter keeps from running leave their gTimes empty, and their rows are
  // skipped below.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-12s %12s %12s %10s %10s %8s\n", "Datei", "Kern [s]", "mpg123 [s]", "Kern xRT",
              "mpg123 xRT", "Faktor");
  for (const auto& f : kFiles) {
    const double c = Median(gTimes["core/" + std::string(f.name)]);
    const double m = Median(gTimes["mpg123/" + std::string(f.name)]);
    if (c <= 0 || m <= 0) continue;
    // Audio seconds come from the core's count divided by kRate: 26,460,000 gives 600 s, and a 2 s
    // decode gives 300 xRT; Faktor above 1 means the core is slower.
    const double audio = static_cast<double>(gSamples["core/" + std::string(f.name)]) / kRate;
    std::printf("%-12s %12.3f %12.3f %10.1f %10.1f %8.2f\n", f.name, c, m, audio / c, audio / m, c / m);
  }
  return 0;
}
