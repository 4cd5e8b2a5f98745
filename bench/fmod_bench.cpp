// The sound library's cost against mpg123 doing the same, as CPU seconds per
// second of audio, measured in the same run (medians of three runs):
// - in real time: one 128 kbit/s MP3 playing to our null device, against
//   mpg123 decoding it into a pipe that a null sink drains at the audio's pace
//   (4096 frames per wake-up, as our output), both for kPlaySeconds;
// - without pacing: our decoder and mixer over the whole song against
//   `mpg123 -o dummy` (its discarding output module);
// and two streams cross-fading against one. Prints ratios, never a verdict.
//
// `fmod_bench --pace` is that null sink (reads stdin in real time).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCache = "/tmp/melvox-fmod-bench";
constexpr int kSongSeconds = 60;
constexpr int kPlaySeconds = 6;
constexpr int kRuns = 3;

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool MakeSongs(std::string& a, std::string& b) {
  fs::create_directories(kCache);
  a = (kCache / "a128.mp3").string();
  b = (kCache / "b128.mp3").string();
  for (const auto& [file, tone] : {std::pair{a, "440"}, std::pair{b, "660"}}) {
    if (fs::exists(file)) continue;
    const std::string wav = file + ".wav";
    const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(kSongSeconds) +
                             " sine " + tone + " pinknoise vol 0.3 && lame --quiet -b 128 '" + wav + "' '" + file +
                             "' && rm -f '" + wav + "'";
    if (std::system(make.c_str()) != 0) return false;
  }
  return true;
}

// CPU seconds per second of audio while `streams` play in real time; with two,
// their volumes cross-fade in 250 ms steps as the player does.
double PlayRealTime(const std::vector<std::string>& files) {
  std::vector<FSOUND_STREAM*> streams;
  std::vector<int> channels;
  for (const std::string& f : files) {
    streams.push_back(FSOUND_Stream_OpenFile(f.c_str(), FSOUND_LOOP_OFF, 0));
    channels.push_back(FSOUND_Stream_PlayEx(FSOUND_FREE, streams.back(), nullptr, 0));
  }
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  const auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < kPlaySeconds * 4; ++step) {
    if (channels.size() == 2) {
      const int v = 255 * step / (kPlaySeconds * 4);
      FSOUND_SetVolume(channels[0], 255 - v);
      FSOUND_SetVolume(channels[1], v);
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(250 * (step + 1)));
  }
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  for (FSOUND_STREAM* s : streams) FSOUND_Stream_Close(s);
  return cpu / kPlaySeconds;
}

// CPU seconds per second of audio of `mpg123 -o dummy` decoding the whole file.
double Mpg123Flat(const std::string& file) {
  const double before = CpuSeconds(RUSAGE_CHILDREN);
  const std::string cmd = "mpg123 -q -o dummy '" + file + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return -1;
  return (CpuSeconds(RUSAGE_CHILDREN) - before) / kSongSeconds;
}

// The same for mpg123 playing kPlaySeconds in real time into the pacing sink
// (both processes counted; 38.28 frames of 1152 samples per second). The cost
// of starting the pipeline (shell, two programs) is measured with one frame
// and taken off, as our side is measured only while it plays.
double Mpg123RealTime(const std::string& file, const char* self) {
  const auto run = [&](int frames) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const std::string cmd = "mpg123 -q -s -n " + std::to_string(frames) + " '" + file + "' 2>/dev/null | '" + self + "' --pace";
    if (std::system(cmd.c_str()) != 0) return -1.0;
    return CpuSeconds(RUSAGE_CHILDREN) - before;
  };
  const double start = run(1);
  const double whole = run(static_cast<int>(kPlaySeconds * 44100.0 / 1152.0 + 0.5));
  if (start < 0 || whole < 0) return -1;
  return std::max(0.0, whole - start) / kPlaySeconds;
}

// Drains 16-bit stereo at 44100 Hz from stdin in real time, 4096 frames per wake-up.
int Pace() {
  constexpr std::size_t kFrames = 4096;
  std::vector<char> block(kFrames * 4);
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t frames = 0;
  for (;;) {
    std::size_t got = 0;
    while (got < block.size()) {
      const ssize_t n = read(0, block.data() + got, block.size() - got);
      if (n <= 0) return 0;
      got += static_cast<std::size_t>(n);
    }
    frames += kFrames;
    std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1'000'000 / 44100));
  }
}

// CPU seconds per second of audio of decoding and mixing the whole song as
// fast as it goes (the recording output: no pacing, no device).
double MixFlatOut(const std::string& file) {
  FSOUND_Close();
  fmodx::SetRecordingOutput(true);
  FSOUND_Init(44100, 32, 0);
  FSOUND_STREAM* s = FSOUND_Stream_OpenFile(file.c_str(), FSOUND_LOOP_OFF, 0);
  FSOUND_Stream_PlayEx(FSOUND_FREE, s, nullptr, 0);
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  for (int i = 0; i < kSongSeconds * 44100 / 1024; ++i) fmodx::Record(1024);
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  FSOUND_Close();
  fmodx::SetRecordingOutput(false);
  return cpu / kSongSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--pace") return Pace();
  std::string a, b;
  if (!MakeSongs(a, b)) {
    std::fprintf(stderr, "sox oder lame fehlt: keine Testdateien.\n");
    return 1;
  }
  FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND);
  if (!FSOUND_Init(44100, 32, FSOUND_INIT_GLOBALFOCUS)) {
    std::fprintf(stderr, "FSOUND_Init: %s\n", FMOD_ErrorString(FSOUND_GetError()));
    return 1;
  }
  std::vector<double> one, two, peer, flat, peerFlat;
  for (int run = 0; run < kRuns; ++run) {
    one.push_back(PlayRealTime({a}));
    two.push_back(PlayRealTime({a, b}));
    peer.push_back(Mpg123RealTime(a, argv[0]));
    peerFlat.push_back(Mpg123Flat(a));
  }
  for (int run = 0; run < kRuns; ++run) flat.push_back(MixFlatOut(a));
  FSOUND_Close();
  const double o = Median(one), t = Median(two), m = Median(peer), f = Median(flat), mf = Median(peerFlat);
  std::printf("CPU je Sekunde Audio (Median aus %d Läufen):\n", kRuns);
  std::printf("In Echtzeit (%d s):\n", kPlaySeconds);
  std::printf("  ein MP3-Strom (128 kbit/s) auf das Nullgerät: %8.5f s = %.3f %% eines Kerns\n", o, 100.0 * o);
  std::printf("  zwei Ströme mit Überblendung:                 %8.5f s = %.3f %% eines Kerns\n", t, 100.0 * t);
  if (m > 0) std::printf("  mpg123 -s in eine Nullsenke im Takt:          %8.5f s = %.3f %% eines Kerns\n", m, 100.0 * m);
  std::printf("Ohne Takt (ganzes Lied):\n");
  std::printf("  Dekodieren und Mischen:                       %8.5f s\n", f);
  if (mf > 0) std::printf("  mpg123 -o dummy:                              %8.5f s\n", mf);
  std::printf("Verhältnis ein Strom / mpg123 in Echtzeit:  %.2f\n", m > 0 ? o / m : 0.0);
  std::printf("Verhältnis ohne Takt / mpg123 -o dummy:     %.2f\n", mf > 0 ? f / mf : 0.0);
  std::printf("Verhältnis zwei Ströme / ein Strom:         %.2f\n", o > 0 ? t / o : 0.0);
  return 0;
}
