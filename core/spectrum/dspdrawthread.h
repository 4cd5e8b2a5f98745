#pragma once
// TDSPDrawThread: renders the spectrum display's frames into its own frame
// buffer and hands each finished frame to the target window, which shows it on
// its own (GUI) thread. Frames are paced to at most 60 per second; while the
// target is hidden, or no new block has been mixed (paused, stopped), the
// thread waits instead of drawing.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/spectrum/dspblock.h"
#include "core/spectrum/spectrumpaint.h"

// The window frames go to. All calls come from the drawing thread.
class TDSPTarget {
public:
  virtual ~TDSPTarget() = default;
  // The client size in pixels.
  virtual void ClientSize(int& width, int& height) = 0;
  // False while nobody can see the frames (hidden, minimised).
  virtual bool WantsFrames() = 0;
  // A finished frame; the target copies what it needs before returning.
  virtual void PresentFrame(const TFrameBuffer& frame) = 0;
  // The frame rate, every 20 frames.
  virtual void ShowFrameRate(int framesPerSecond) = 0;
};

// Delphi's seven thread priorities.
enum class TThreadPriority : std::uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

inline constexpr int kDSPMaxFramesPerSecond = 60;
inline constexpr int kDSPFrameRateEvery = 20;
// With no new block for this long, the display rests until one comes.
inline constexpr int kDSPIdleAfterMs = 250;
inline constexpr int kDSPIdlePollMs = 50;

struct TDSPDrawSettings {
  TSpectrumStyle style = TSpectrumStyle::ssSmooth;
  float scale = 4.0f;
  int bins = 384;
};

// One frame from the block's current data, as the drawing thread draws it.
void DrawDSPFrame(TFrameBuffer& frame, const TDSPBlockView& data, const TDSPDrawSettings& settings,
                  std::vector<std::int16_t>& scratch);

class TDSPDrawThread {
public:
  // `data`: the shared block, or null for the process's own ring.
  TDSPDrawThread(TDSPTarget* target, const TDSPDrawSettings& settings, void* data, TThreadPriority priority);
  // Terminates the thread; it draws a last cleared frame first.
  ~TDSPDrawThread();
  TDSPDrawThread(const TDSPDrawThread&) = delete;
  TDSPDrawThread& operator=(const TDSPDrawThread&) = delete;

  void SetStyle(TSpectrumStyle style) { style_ = style; }
  void SetScale(float scale) { scale_ = scale; }
  void SetBins(int bins) { bins_ = bins; }
  void SetData(void* data) { data_ = data; }
  // Waits for a frame in progress; null ends the drawing.
  void SetTarget(TDSPTarget* target);
  void SetPriority(TThreadPriority priority);
  // Frames drawn so far.
  std::uint64_t Frames() const { return frames_; }

private:
  void Run();
  void ApplyPriority();

  std::atomic<TSpectrumStyle> style_;
  std::atomic<float> scale_;
  std::atomic<int> bins_;
  std::atomic<void*> data_;
  std::atomic<TThreadPriority> priority_;
  std::atomic<bool> priorityChanged_{true};
  std::atomic<std::uint64_t> frames_{0};
  std::mutex targetMutex_;
  TDSPTarget* target_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};
