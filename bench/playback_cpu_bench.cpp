// Playback cost: the decode thread's processor time while the plug-in engine
// plays a 128 kbit/s song in real time on the audio device (the null device
// without a sound card), against decoding the same file flat out with the
// decoder core alone. Prints both times, the decode thread's share of a core
// while playing and the ratio of the two times (the engine's overhead).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "codec/mpeg/mpeg_decoder.h"
#include "plugin/engine/ox_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 5;
const fs::path kCache = "/tmp/melvox-playback-bench";

std::string Song() {
  const fs::path mp3 = kCache / "song.mp3";
  if (fs::exists(mp3)) return mp3.string();
  fs::create_directories(kCache);
  const std::string cmd = "sox -n -r 44100 -c 2 -b 16 " + (kCache / "song.wav").string() + " synth " +
                          std::to_string(kSeconds) + " sine 440 sine 660 && lame --quiet -b 128 " +
                          (kCache / "song.wav").string() + " " + mp3.string();
  if (std::system(cmd.c_str()) != 0) return {};
  return mp3.string();
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The data tap runs on the decode thread: it reads that thread's clock.
struct TThreadClock {
  std::atomic<double> CpuMs{0.0};
  static std::uint8_t Data(const void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void* user) {
    static_cast<TThreadClock*>(user)->CpuMs.store(ThreadCpuMs());
    return 1;
  }
  static std::uint8_t Notify(std::int32_t, void*) { return 1; }
};

// Processor time of decoding the whole file on this thread, in ms.
double DecodeCpuMs(const std::string& song) {
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  TMpegFileInput input(song);
  TMpegDecoder decoder(input);
  const double before = ThreadCpuMs();
  while (decoder.DecodeFrame(pcm).status == TDecodeStatus::Frame) {
  }
  return ThreadCpuMs() - before;
}

void BM_PlayOnDevice(benchmark::State& state) {
  const std::string song = Song();
  if (song.empty()) {
    state.SkipWithError("sox oder lame fehlt");
    return;
  }
  std::vector<double> decodeMs;
  for (int i = 0; i < 5; ++i) decodeMs.push_back(DecodeCpuMs(song));
  std::sort(decodeMs.begin(), decodeMs.end());
  const double decodeMedian = decodeMs[decodeMs.size() / 2];
  for (auto _ : state) {
    TOxEngine engine;
    TThreadClock clock;
    engine.SetInputName(song.c_str());
    engine.SetOutCB(&TThreadClock::Data, &TThreadClock::Notify, &clock);
    engine.UseOutCB(true);
    const auto start = std::chrono::steady_clock::now();
    if (!engine.Open() || !engine.InitStream() || !engine.Play()) {
      state.SkipWithError("Wiedergabe startet nicht");
      return;
    }
    while (engine.PlayerMode() != OX_MODE_FINISHED) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(clock.CpuMs.load() / 1000.0);
    state.counters["Kernanteil_%"] = clock.CpuMs.load() / wall * 100.0;
    // The engine's cost against decoding alone (median of five runs).
    state.counters["x_Dekodieren"] = clock.CpuMs.load() / decodeMedian;
    engine.Close();
  }
}
BENCHMARK(BM_PlayOnDevice)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state) {
  const std::string song = Song();
  if (song.empty()) {
    state.SkipWithError("sox oder lame fehlt");
    return;
  }
  for (auto _ : state) state.SetIterationTime(DecodeCpuMs(song) / 1000.0);
}
BENCHMARK(BM_DecodeOnly)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
