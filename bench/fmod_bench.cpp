// The sound library's cost: CPU of the mixer and decoder while one 128 kbit/s
// MP3 plays in real time to the null device, against `mpg123 -o null`
// decoding the same file (both as CPU seconds per second of audio, measured
// in the same run), and two streams cross-fading against one. Medians of
// three runs; prints ratios, never a verdict.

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

// CPU seconds per second of audio of `mpg123 -o null` decoding the file; where
// mpg123 lacks its null output module, its test mode (-t: decode, no output)
// does the same.
double Mpg123(const std::string& file) {
  for (const char* mode : {"-o null", "-t"}) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    const std::string cmd = std::string("mpg123 -q ") + mode + " '" + file + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return (CpuSeconds(RUSAGE_CHILDREN) - before) / kSongSeconds;
  }
  return -1;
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

int main() {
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
  std::vector<double> one, two, peer, flat;
  for (int run = 0; run < kRuns; ++run) {
    one.push_back(PlayRealTime({a}));
    two.push_back(PlayRealTime({a, b}));
    peer.push_back(Mpg123(a));
  }
  for (int run = 0; run < kRuns; ++run) flat.push_back(MixFlatOut(a));
  FSOUND_Close();
  const double o = Median(one), t = Median(two), m = Median(peer), f = Median(flat);
  std::printf("CPU je Sekunde Audio (Median aus %d Läufen, %d s Wiedergabe auf dem Nullgerät):\n", kRuns, kPlaySeconds);
  std::printf("  ein MP3-Strom (128 kbit/s):   %8.5f s  = %.3f %% eines Kerns\n", o, 100.0 * o);
  std::printf("  zwei Ströme mit Überblendung: %8.5f s  = %.3f %% eines Kerns\n", t, 100.0 * t);
  if (m > 0) std::printf("  mpg123 -o null (Dekodieren): %8.5f s  = %.3f %% eines Kerns\n", m, 100.0 * m);
  std::printf("  ohne Echtzeit (nur Dekodieren und Mischen): %8.5f s\n", f);
  std::printf("Verhältnis ein Strom / mpg123:        %.2f\n", m > 0 ? o / m : 0.0);
  std::printf("Verhältnis ohne Echtzeit / mpg123:    %.2f\n", m > 0 ? f / m : 0.0);
  std::printf("Verhältnis zwei Ströme / ein Strom:   %.2f\n", o > 0 ? t / o : 0.0);
  return 0;
}
