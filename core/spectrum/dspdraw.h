#pragma once
// TDSPDraw: the spectrum display. It shows what the player plays as spectrum
// bars or a waveform in a target window, through two threads: the collection
// (TDSPCollectThread) where the sound library plays, and the drawing
// (TDSPDrawThread). When the player program plays, the data comes through
// the shared block "Zub DSP ", which this component creates and announces to
// the player program (command 36). All calls come from the main thread.

#include <cstdint>
#include <memory>

#include "core/playback/playsoundlinks.h"
#include "core/spectrum/dspcollect.h"
#include "core/spectrum/dspdrawthread.h"
#include "platform/component.h"
#include "toolsapi/sharedmemory.h"

class TPlaySound;

// The player program as the display needs it: command 36 with the block's
// identifier (-1 to stop). False when no player program is reached.
class TDSPPlayerLink {
public:
  virtual ~TDSPPlayerLink() = default;
  virtual bool PostDSPCommand(std::int32_t id) = 0;
};

inline constexpr int kDSPDefaultMixRate = 44100;
inline constexpr int kDSPBinsDivisor = 1024;  // one bin is mix rate / 1024 Hz

class TDSPDraw : public TComponent, public TPlaySoundPeer {
public:
  explicit TDSPDraw(TComponent* owner);
  ~TDSPDraw() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TSpectrumStyle Style() const { return style_; }
  void SetStyle(TSpectrumStyle value);
  float Scale() const { return scale_; }
  void SetScale(float value);
  // In Hz, kept as a number of spectrum bins (0..512).
  int MaxFrequency() const;
  void SetMaxFrequency(int hz);
  int Bins() const { return bins_; }
  TDSPTarget* TargetWindow() const { return target_; }
  void SetTargetWindow(TDSPTarget* value);
  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority value);
  TPlaySound* PlaySound() const { return playSound_; }
  void SetPlaySound(TPlaySound* value);
  // The way to the player program for external playback; null: none.
  TDSPPlayerLink* PlayerLink() const { return playerLink_; }
  void SetPlayerLink(TDSPPlayerLink* value) { playerLink_ = value; }

  // Internal: the threads and the shared block.
  TDSPDrawThread* DrawThread() const { return drawThread_.get(); }
  TDSPCollectThread* CollectThread() const { return collectThread_.get(); }
  TSharedMemory* DSPSharedMemory() const { return shared_.get(); }
  std::int32_t DSPSharedMemoryId() const { return shared_ ? shared_->Id() : -1; }

  // TPlaySoundPeer
  TComponent& PeerComponent() override { return *this; }
  void SetPlaySoundRef(TPlaySound* playSound) override;

private:
  bool External() const;
  void Start();
  void StopThreads();
  void ReleaseShared();

  bool enabled_ = false;
  TSpectrumStyle style_ = TSpectrumStyle::ssSmooth;
  float scale_ = 4.0f;
  int bins_ = 384;
  TDSPTarget* target_ = nullptr;
  TThreadPriority priority_ = TThreadPriority::tpIdle;
  TPlaySound* playSound_ = nullptr;
  TDSPPlayerLink* playerLink_ = nullptr;
  bool announced_ = false;  // the player program was sent the block
  std::unique_ptr<TDSPCollectThread> collectThread_;
  std::unique_ptr<TDSPDrawThread> drawThread_;
  std::unique_ptr<TSharedMemory> shared_;
};
