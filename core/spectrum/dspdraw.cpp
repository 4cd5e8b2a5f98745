/*
 * Runs the spectrum display from the main thread. For local playback it starts a collection thread
 * on the process's ring and switches this process's FFT unit. For external playback it creates the
 * shared block once, posts its identifier to the player program and lets that side collect. The
 * draw thread is created once a target window exists and is later only repointed at the current
 * data. ReleaseShared withdraws the block in the order the draw thread and the player program
 * need.
 */
#include "core/spectrum/dspdraw.h"

#include <cmath>

#include "core/playback/fmodplaysound.h"
#include "core/playback/playsound.h"
#include "platform/fmod/fmod.h"

namespace {

// A reported mix rate of zero or less falls back to 44100 Hz.
int MixRate() { return FMODState().mixRate > 0 ? FMODState().mixRate : kDSPDefaultMixRate; }

}  // namespace

TDSPDraw::TDSPDraw(TComponent* owner) : TComponent(owner) {}

TDSPDraw::~TDSPDraw() {
  StopThreads();
  // Detaching the play sound may call SetEnabled(false) through SetPlaySoundRef.
  SetPlaySound(nullptr);
  ReleaseShared();
}

bool TDSPDraw::External() const { return playSound_ != nullptr && playSound_->PlayExtern(); }

void TDSPDraw::SetEnabled(bool value) {
  if (playSound_ == nullptr) value = false;
  // Only local playback uses this process's FFT unit, and without the library or its unit the
  // display stays off. External playback leaves the unit to the player program's collector.
  if (value && !External()) {
    FSOUND_DSPUNIT* fft = FMODInitialized() ? FSOUND_DSP_GetFFTUnit() : nullptr;
    if (fft == nullptr) value = false;
    else FSOUND_DSP_SetActive(fft, value ? 1 : 0);
  } else if (!value && !External() && FMODInitialized()) {
    if (FSOUND_DSPUNIT* fft = FSOUND_DSP_GetFFTUnit()) FSOUND_DSP_SetActive(fft, 0);
  }
  if (!value) {
    enabled_ = false;
    StopThreads();
    // The player program stops collecting; the block goes until the next start.
    ReleaseShared();
    return;
  }
  enabled_ = true;
  Start();
}

void TDSPDraw::Start() {
  if (!External()) {
    // Local playback reads the process's ring, so a block left over from external playback is
    // withdrawn first and the draw thread gets null data below.
    ReleaseShared();
    if (!collectThread_) collectThread_ = std::make_unique<TDSPCollectThread>();
  } else {
    // Without a player program there is nothing to show.
    if (playerLink_ == nullptr) {
      enabled_ = false;
      StopThreads();
      return;
    }
    // The block is created once and reused across restarts; only its identifier is posted again.
    if (!shared_) {
      try {
        shared_ = CreateUniqueSharedMemory(kDSPSharedName, kDSPSharedSize);
      } catch (const ESharedMemoryException& e) {
        enabled_ = false;
        StopThreads();
        playSound_->Messages().ErrMessage(e.what());
        return;
      }
    }
    if (!playerLink_->PostDSPCommand(shared_->Id())) {
      enabled_ = false;
      StopThreads();
      ReleaseShared();
      return;
    }
    announced_ = true;
    // The player program now collects into the block, so the local collection thread ends.
    collectThread_.reset();
  }
  void* data = shared_ ? shared_->Data() : nullptr;
  // A running draw thread is only repointed. Without a target, nothing starts until
  // SetTargetWindow supplies one.
  if (drawThread_) {
    drawThread_->SetData(data);
    return;
  }
  if (target_ == nullptr) return;
  drawThread_ = std::make_unique<TDSPDrawThread>(target_, TDSPDrawSettings{style_, scale_, bins_}, data, priority_);
}

void TDSPDraw::StopThreads() {
  drawThread_.reset();
  collectThread_.reset();
}

void TDSPDraw::ReleaseShared() {
  if (!shared_) return;
  // The draw thread falls back to the process's ring before the block is freed. The -1 goes out
  // only if the identifier was posted.
  if (drawThread_) drawThread_->SetData(nullptr);
  if (announced_ && playerLink_ != nullptr) playerLink_->PostDSPCommand(-1);
  announced_ = false;
  shared_.reset();
}

void TDSPDraw::SetStyle(TSpectrumStyle value) {
  style_ = value;
  if (drawThread_) drawThread_->SetStyle(value);
}

void TDSPDraw::SetScale(float value) {
  scale_ = value;
  if (drawThread_) drawThread_->SetScale(value);
}

int TDSPDraw::MaxFrequency() const {
  // Example: 384 bins at 44100 Hz give 384 × 44100 / 1024 ≈ 16538 Hz.
  return static_cast<int>(std::lround(static_cast<double>(bins_) * MixRate() / kDSPBinsDivisor));
}

void TDSPDraw::SetMaxFrequency(int hz) {
  // Example: 16000 Hz at 44100 Hz gives 371.5, rounded to 372 bins. Results outside 0..512, or
  // equal to the current count, change nothing.
  const long bins = std::lround(static_cast<double>(hz) * kDSPBinsDivisor / MixRate());
  if (bins < 0 || bins > static_cast<long>(kDSPSpectrumBins) || bins == bins_) return;
  bins_ = static_cast<int>(bins);
  if (drawThread_) drawThread_->SetBins(bins_);
}

void TDSPDraw::SetTargetWindow(TDSPTarget* value) {
  if (value == target_) return;
  target_ = value;
  if (drawThread_) {
    // Ending the thread presents a cleared frame to the window it still holds, which is the old
    // one.
    if (value == nullptr) drawThread_.reset();
    else drawThread_->SetTarget(value);
  } else if (enabled_ && value != nullptr) {
    Start();
  }
}

void TDSPDraw::SetPriority(TThreadPriority value) {
  priority_ = value;
  if (drawThread_) drawThread_->SetPriority(value);
}

void TDSPDraw::SetPlaySound(TPlaySound* value) {
  if (value == playSound_) return;
  if (playSound_ != nullptr) {
    TPlaySound* old = playSound_;
    SetPlaySoundRef(nullptr);
    if (old->DSPDraw() == this) old->SetDSPDraw(nullptr);
  }
  if (value != nullptr) value->SetDSPDraw(this);  // calls back SetPlaySoundRef
}

void TDSPDraw::SetPlaySoundRef(TPlaySound* playSound) {
  // Disabling runs while playSound_ is still set, so External() still picks which FFT unit to
  // switch off.
  if (playSound_ != nullptr && playSound == nullptr) SetEnabled(false);
  playSound_ = playSound;
}
