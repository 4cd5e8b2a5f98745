// Playing, pausing and stopping, the main timer with its crossover zone and
// play count, the end watch, auto-stop and crossovers.

#include <exception>
#include <filesystem>

#include "core/playback/enginefades.h"
#include "core/playback/playsound.h"
#include "core/playback/externplayer.h"
#include "core/playback/playerprotocol.h"

namespace {

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

}  // namespace

void TPlaySound::Report(TFeedbackCode code, std::uint32_t argument) {
  if (feedback_ != nullptr) feedback_->Report(code, argument);
}

void TPlaySound::RefreshVis() {
  if (visPlaySound_ != nullptr) visPlaySound_->Refresh();
}

void TPlaySound::Play() {
  if (playExtern_) {
    ExternSend(pmPlay);
    return;
  }
  if (backend_ == nullptr) return;
  if (backend_->GetStatus() == TPSStatus::psPlaying) {
    // Play while playing ends the fades: full volume now, and a crossover
    // engine that is fading out goes at the next tick.
    if (TEngineFades* fades = backend_->Fades()) {
      fades->Cancel();
      fades->SetVolume(100);
      if (crossoverBackend_ != nullptr) {
        if (TEngineFades* coFades = crossoverBackend_->Fades(); coFades != nullptr && coFades->FadingOut())
          coFades->CutShort();
      }
    }
    return;
  }
  if (!FileExists(fileName_)) return;
  pausedHere_ = false;
  backend_->Play();
  if (crossoverBackend_ != nullptr) crossoverBackend_->Play();
  Started();
}

void TPlaySound::Started() {
  pausedHere_ = false;
  if (OnPlayingStarted) OnPlayingStarted(this);
  Report(TFeedbackCode::fcStarted, 0);
  if (feedback_ != nullptr) feedback_->ReportFileName(fileName_);
  Report(TFeedbackCode::fcRefresh, 1);
  if (visPlaySound_ != nullptr) {
    visPlaySound_->ShowTitle(fileName_);
    visPlaySound_->Refresh();
  }
  StartMainTimer();
  if (autoStop_ > 0) {
    if (autoStopTimer_ == nullptr) {
      autoStopTimer_ = new TTimer(this, runtime_);
      autoStopTimer_->OnTimer = [this](TComponent*) { AutoStopFired(); };
    }
    autoStopTimer_->SetEnabled(false);  // a fresh period from now
    autoStopTimer_->SetInterval(static_cast<std::uint32_t>(autoStop_));
    autoStopTimer_->SetEnabled(true);
  }
}

void TPlaySound::Pause() {
  if (playExtern_) {
    ExternSend(pmPause);
    return;
  }
  if (backend_ == nullptr) return;
  const TPSStatus status = backend_->GetStatus();
  // An engine may report a pause near the start of a song as psStopped; what
  // this player paused is resumed either way.
  if (status == TPSStatus::psPaused || (pausedHere_ && status != TPSStatus::psPlaying)) {
    pausedHere_ = false;
    backend_->Play();
    if (crossoverBackend_ != nullptr) crossoverBackend_->Play();
    if (OnPlayingResumed) OnPlayingResumed(this);
    Report(TFeedbackCode::fcResumed, 0);
    StartMainTimer();
  } else {
    backend_->Pause();
    if (crossoverBackend_ != nullptr) crossoverBackend_->Pause();
    pausedHere_ = status == TPSStatus::psPlaying;
    if (OnPlayingPaused) OnPlayingPaused(this);
    Report(TFeedbackCode::fcPaused, 0);
    StopMainTimer();
  }
  RefreshVis();
  Report(TFeedbackCode::fcRefresh, 1);
}

void TPlaySound::Stop(bool fade) {
  if (playExtern_) {
    ExternSend(pmStop, fade ? 1 : 0);
    return;
  }
  if (backend_ == nullptr) return;
  DropGapless();
  if (fade && crossoverTime_ >= static_cast<std::int32_t>(kMinCrossoverMs)) {
    if (TEngineFades* fades = backend_->Fades(); fades != nullptr && !fades->FadingOut()) {
      // The main timer finishes the stop when the fade-out ends.
      fades->SetFadeTime(static_cast<std::uint32_t>(crossoverTime_));
      fades->StartFadeOut();
      return;
    }
  }
  backend_->Stop();
  pausedHere_ = false;
  FreeCrossoverBackend();
  if (OnPlayingStopped) OnPlayingStopped(this);
  Report(TFeedbackCode::fcStopped, 0);
  RefreshVis();
  Report(TFeedbackCode::fcRefresh, 1);
  if (mainTimer_ != nullptr) MainTimerTick();
  StopMainTimer();
}

// The engine has already stopped itself at the end of a fade-out.
void TPlaySound::FinishStop() {
  if (backend_ != nullptr) backend_->Stop();
  FreeCrossoverBackend();
  if (OnPlayingStopped) OnPlayingStopped(this);
  Report(TFeedbackCode::fcStopped, 0);
  RefreshVis();
  Report(TFeedbackCode::fcRefresh, 1);
  StopMainTimer();
}

void TPlaySound::StartMainTimer() {
  endReached_ = false;
  crossoverStarted_ = false;
  gaplessAsked_ = false;
  if (!songCounted_) playStartTick_ = runtime_.TickCount();
  if (mainTimer_ == nullptr) {
    mainTimer_ = new TTimer(this, runtime_);
    mainTimer_->SetEnabled(false);
    mainTimer_->SetInterval(timerInterval_);
    mainTimer_->OnTimer = [this](TComponent*) { MainTimerTick(); };
  }
  mainTimer_->SetEnabled(true);
  if (endTimer_ != nullptr) endTimer_->SetEnabled(true);
}

void TPlaySound::StopMainTimer() {
  endReached_ = false;
  crossoverStarted_ = false;
  if (mainTimer_ != nullptr) mainTimer_->SetEnabled(false);
  if (endTimer_ != nullptr) endTimer_->SetEnabled(false);
}

void TPlaySound::MainTimerTick() {
  const std::uint32_t pos = GetPosition();
  const std::uint32_t len = GetLength();
  if (OnPlaying) OnPlaying(this, pos);
  Report(TFeedbackCode::fcPlaying, pos);
  Report(TFeedbackCode::fcPosition, pos);
  if (visPlaySound_ != nullptr) visPlaySound_->ShowPosition(pos, len);

  if (backend_ != nullptr) {
    if (TEngineFades* fades = backend_->Fades(); fades != nullptr && fades->Update()) {
      FinishStop();
      return;
    }
  }
  if (crossoverBackend_ != nullptr) {
    if (TEngineFades* fades = crossoverBackend_->Fades(); fades != nullptr && fades->Update())
      FreeCrossoverBackend();
  }

  // Unsigned on purpose: a song shorter than the crossover time wraps and
  // never crosses over.
  if (!crossoverStarted_ && pos > len - static_cast<std::uint32_t>(crossoverTime_) &&
      CrossoverMode() != TCrossover::coNone) {
    crossoverStarted_ = true;
    if (OnCrossover) OnCrossover(this);
    if (playList_.link != nullptr) {
      try {
        playList_.link->NextCrossover();
      } catch (const std::exception& e) {
        messages_.ErrMessage(e.what());
      }
    }
    Report(TFeedbackCode::fcCrossover, 0);
  }
  PrepareGapless(pos, len);
  if (!songCounted_ && runtime_.TickCount() - playStartTick_ >= kPlayCountMs) {
    songCounted_ = true;
    AddPlayCount(1);
    Report(TFeedbackCode::fcPlayCount, 1);
  }
}

// Runs while playing. An engine that stands stopped now has stopped by itself:
// every stop from here (Stop, Pause, a finished fading stop) ends the watch
// first. A fade-out in progress is a stop under way, not an end.
void TPlaySound::EndWatchTick() {
  if (endReached_ || backend_ == nullptr) return;
  if (TEngineFades* fades = backend_->Fades(); fades != nullptr && fades->FadingOut()) return;
  if (backend_->GetStatus() != TPSStatus::psStopped) return;
  endReached_ = true;
  EndOfSong();
  // Nothing followed (no playlist, or it is through): the player rests. A song
  // that started meanwhile has reset the flag.
  if (endReached_) {
    DropGapless();
    StopMainTimer();
  }
}

void TPlaySound::PrepareGapless(std::uint32_t position, std::uint32_t length) {
  if (gaplessAsked_ || !gaplessFile_.empty() || backend_ == nullptr || crossoverBackend_ != nullptr ||
      playList_.link == nullptr)
    return;
  if (length == 0 || position + kGaplessLeadMs < length) return;
  // A crossover zone within the song takes the next song there instead.
  if (CrossoverMode() != TCrossover::coNone && crossoverTime_ > 0 &&
      static_cast<std::uint32_t>(crossoverTime_) <= length)
    return;
  gaplessAsked_ = true;
  const std::string next = playList_.link->NextFile();
  if (!FileExists(next)) return;
  // A song that cannot be queued starts as usual at the end.
  try {
    if (backend_->PrepareNext(next)) gaplessFile_ = next;
  } catch (const std::exception&) {
  }
}

void TPlaySound::DropGapless() {
  if (gaplessFile_.empty()) return;
  gaplessFile_.clear();
  if (backend_ != nullptr) backend_->DropNext();
}

void TPlaySound::EndOfSong() {
  if (endTimer_ != nullptr) endTimer_->SetEnabled(false);
  if (OnReachedEndOfSong) OnReachedEndOfSong(this);
  if (playList_.link != nullptr) {
    // Called from the event loop: an engine error is shown, not thrown into the loop.
    try {
      playList_.link->Next();
    } catch (const std::exception& e) {
      messages_.ErrMessage(e.what());
    }
  }
  Report(TFeedbackCode::fcEndOfSong, 0);
}

void TPlaySound::SetAutoStop(std::int32_t value) {
  autoStop_ = value;
  if (value < 1) {
    if (autoStopTimer_ != nullptr) autoStopTimer_->SetEnabled(false);
    return;
  }
  if (autoStopTimer_ == nullptr) {
    autoStopTimer_ = new TTimer(this, runtime_);
    autoStopTimer_->SetEnabled(false);
    autoStopTimer_->OnTimer = [this](TComponent*) { AutoStopFired(); };
  }
  const std::uint64_t pos = GetPosition();
  if (static_cast<std::uint64_t>(value) < pos + kAutoStopLeadMs) {
    AutoStopFired();
    return;
  }
  autoStopTimer_->SetEnabled(false);
  autoStopTimer_->SetInterval(static_cast<std::uint32_t>(value - pos));
  autoStopTimer_->SetEnabled(true);
}

void TPlaySound::AutoStopFired() {
  if (autoStopTimer_ != nullptr) autoStopTimer_->SetEnabled(false);
  const TPSStatus status = GetStatus();
  if (status != TPSStatus::psPaused && status != TPSStatus::psPlaying) return;
  Stop(true);
  EndOfSong();
}

bool TPlaySound::CrossoverTo(const std::string& fileName) {
  if (playExtern_) {
    if (!extern_) return false;
    // The player answers "true" masked to 7 bits.
    return (extern_->SendString(pscCrossoverTo, fileName) & 0x7F) != 0;
  }
  if (backend_ == nullptr || backend_->Fades() == nullptr || !CrossoversAllowed()) return false;
  FreeCrossoverBackend();
  DropGapless();
  TPlaySoundContainer* old = backend_;
  const std::string oldFile = fileName_;
  crossoverBackend_ = old;
  coFile_ = oldFile;
  backend_ = nullptr;
  fileName_ = fileName;
  const auto restore = [&] {
    FreeBackend();
    backend_ = old;
    crossoverBackend_ = nullptr;
    coFile_.clear();
    fileName_ = oldFile;
  };
  try {
    Open();
  } catch (...) {
    restore();
    throw;
  }
  TEngineFades* newFades = backend_ != nullptr ? backend_->Fades() : nullptr;
  if (newFades == nullptr) {
    restore();
    return false;
  }
  // The next song counts on its own, as when it is set through FileName.
  if (fileName != oldFile) songCounted_ = false;
  endReached_ = true;
  TEngineFades* oldFades = old->Fades();
  oldFades->SetFadeTime(static_cast<std::uint32_t>(crossoverTime_));
  newFades->SetFadeTime(static_cast<std::uint32_t>(crossoverTime_));
  oldFades->StartFadeOut();
  newFades->StartFadeIn();
  // Play starts the new engine alone; the old one plays on while fading.
  TPlaySoundContainer* aside = crossoverBackend_;
  crossoverBackend_ = nullptr;
  Play();
  crossoverBackend_ = aside;
  return true;
}
