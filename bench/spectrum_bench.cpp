// The spectrum display's cost: one 800 x 400 frame of each style (median of
// many), and the CPU of the drawing thread at 60 frames per second with
// fresh data for every frame, frames copied out as the window does.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "core/spectrum/dspdrawthread.h"

namespace {

using TClock = std::chrono::steady_clock;

// Sums user and system time of the whole process, seconds plus microseconds, so it also counts the
// feeder and drawing threads, not only the caller.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Writes one full set of input into the block: a sine ring whose phase moves by 37 samples per
// round, so each round differs, and a falling spectrum whose height cycles through three levels
// with round % 3 (round 4 gives factor 2).
void Fill(TDSPBlockView view, int round) {
  std::vector<std::int16_t> ring(10240);
  for (std::size_t i = 0; i < ring.size(); ++i)
    ring[i] = static_cast<std::int16_t>(20000 * std::sin(2 * std::numbers::pi * (i + round * 37) / 700.0));
  view.WriteSamples(0, ring);
  std::vector<float> spectrum(512);
  for (std::size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = static_cast<float>(0.2 / (1 + 0.02 * i) * (1 + round % 3));
  view.WriteSpectrum(spectrum);
  view.WriteLengths(1024, 10240);
  view.WriteIndex(static_cast<std::uint16_t>(round % 10));
}

// Plays the window: reports an 800 x 400 client area, asks for frames and copies every presented
// frame's pixels as the window does; rate keeps the last reported frame rate.
class TCopyTarget final : public TDSPTarget {
public:
  void ClientSize(int& w, int& h) override { w = 800, h = 400; }
  bool WantsFrames() override { return true; }
  void PresentFrame(const TFrameBuffer& frame) override {
    copy.assign(frame.Data(), frame.Data() + static_cast<std::size_t>(frame.Width()) * frame.Height());
  }
  void ShowFrameRate(int fps) override { rate = fps; }
  std::vector<std::uint32_t> copy;
  std::atomic<int> rate{0};
};

}  // namespace

int main() {
  TDSPLocalBlock block;
  Fill(block.View(), 0);
  TFrameBuffer frame;
  std::vector<std::int16_t> scratch;
  std::printf("Ein Bild 800 x 400 (Median aus 200):\n");
  for (const auto& [style, name] : {std::pair{TSpectrumStyle::ssSmooth, "ssSmooth"}, std::pair{TSpectrumStyle::ssBlock, "ssBlock"},
                                    std::pair{TSpectrumStyle::ssCircle, "ssCircle"}}) {
    std::vector<double> ms;
    // Prepare sits inside the timing, so each sample is a whole frame; after sorting, ms[100] of
    // the 200 is the median.
    for (int i = 0; i < 200; ++i) {
      const auto t0 = TClock::now();
      frame.Prepare(800, 400);
      DrawDSPFrame(frame, block.View(), {style, 4.0f, 384}, scratch);
      ms.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-9s %.3f ms\n", name, ms[ms.size() / 2]);
  }
  for (const TSpectrumStyle style : {TSpectrumStyle::ssSmooth, TSpectrumStyle::ssCircle}) {
    TCopyTarget target;
    std::atomic<bool> run{true};
    // Refills the block about every 23 ms until run turns false, so the drawing thread keeps
    // working on changing data.
    std::thread feeder([&] {
      for (int round = 1; run; ++round) {
        Fill(block.View(), round);
        std::this_thread::sleep_for(std::chrono::milliseconds(23));
      }
    });
    const double cpu0 = CpuSeconds();
    const auto t0 = TClock::now();
    {
      TDSPDrawThread thread(&target, {style, 4.0f, 384}, block.View().Base(), TThreadPriority::tpNormal);
      std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    run = false;
    feeder.join();
    std::printf("Anzeige %s mit %d Bildern/s: %.2f %% eines Kerns (mit dem Datenlieferanten)\n",
                style == TSpectrumStyle::ssSmooth ? "ssSmooth" : "ssCircle", target.rate.load(),
                100.0 * cpu / seconds);
  }
  return 0;
}
