// MP3 encoding of a 10-minute 44.1 kHz stereo WAV: the encoder library loaded
// as the conversion loads it, against the `lame` command line at the same
// settings (128 kbit/s CBR, joint stereo, no header frame), measured in the
// same run. Wall time of each, median of three runs, and the ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "encoding/mp3encoder.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 3;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string library = argc > 1 ? argv[1] : kBladeEncFile;
  const fs::path dir = fs::temp_directory_path() / "melvox-encode-bench";
  fs::create_directories(dir);
  const std::string wav = (dir / "zehn.wav").string();
  if (!fs::exists(wav)) {
    const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 600 sine 440 pinknoise vol 0.3";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "sox fehlt oder schlug fehl\n");
      return 1;
    }
  }
  TBladeEncLibrary lib(library);
  std::vector<double> ours, lame;
  for (int run = 0; run < kRuns; ++run) {
    ours.push_back(Seconds([&] { EncodeWaveToMp3(lib, wav, (dir / "ours.mp3").string(), TMp3Settings{}); }));
    lame.push_back(Seconds([&] {
      const std::string cmd = "lame --quiet -b 128 --cbr -m j -t '" + wav + "' '" + (dir / "lame.mp3").string() + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "lame schlug fehl\n");
    }));
  }
  const double a = Median(ours), b = Median(lame);
  std::printf("MP3-Kodierung, 10 min 44,1 kHz Stereo, 128 kbit/s (Median aus %d)\n", kRuns);
  std::printf("  bladeenc.so: %.2f s   lame: %.2f s   Verhältnis: %.2f\n", a, b, a / b);
  std::printf("  Größen: %ju / %ju Bytes\n", static_cast<std::uintmax_t>(fs::file_size(dir / "ours.mp3")),
              static_cast<std::uintmax_t>(fs::file_size(dir / "lame.mp3")));
  return 0;
}
