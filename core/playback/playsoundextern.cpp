// The player's operations while it plays through the player program, and the
// settings it forwards to a running player program.

#include <exception>

#include "core/playback/externplayer.h"
#include "core/playback/playerprotocol.h"
#include "core/playback/playsound.h"

TExternPlayer& TPlaySound::ExternPlayer() {
  if (!extern_) extern_ = std::make_unique<TExternPlayer>(*this);
  return *extern_;
}

void TPlaySound::ForwardSetting(std::int64_t command, std::int64_t value) {
  // The player program's own player stores what it is sent and forwards nothing.
  if (feedback_ != nullptr) return;
  try {
    ExternPlayer().SendSetting(command, value);
  } catch (const std::exception&) {
    // No window folder or no feedback window: nothing to forward to.
  }
}

void TPlaySound::ForwardString(std::uint64_t command, const std::string& value) {
  if (feedback_ != nullptr) return;
  try {
    ExternPlayer().SendStringSetting(command, value);
  } catch (const std::exception&) {
  }
}

std::int64_t TPlaySound::ExternSend(std::int64_t command, std::int64_t argument) {
  return extern_ ? extern_->Send(command, argument) : 0;
}

bool TPlaySound::OpenExtern() {
  if (!ExternPlayer().ConnectOrStart()) return false;
  extern_->SendString(pscOpen, fileName_);
  return true;
}

void TPlaySound::CloseExtern() {
  if (!extern_ || !extern_->Connected()) return;
  extern_->Send(pmFreeMain);
  extern_->Send(pmFreeCrossover);
  extern_->SetCrossoverFile("");
}

void TPlaySound::SetCOFileNameExtern(const std::string& value) {
  if (!extern_ || !extern_->Connected()) return;
  extern_->Send(pmFreeCrossover);
  extern_->SetCrossoverFile("");
  if (value.empty() || !CrossoversAllowed()) return;
  extern_->Send(pmCrossoverCreate);
  extern_->SendString(pscSetCrossoverFile, value);
  extern_->Send(pmCrossoverOpen);
  extern_->Send(pmCrossoverFadeTime, crossoverTime_);
  extern_->Send(pmCrossoverFadeOut, 1);
  extern_->Send(pmCrossoverPlay);
  extern_->SetCrossoverFile(value);
}

void TPlaySound::ReachedCrossover() {
  if (OnCrossover) OnCrossover(this);
  if (playList_.link == nullptr) return;
  // Called from the event loop: an engine error is shown, not thrown into the loop.
  try {
    playList_.link->NextCrossover();
  } catch (const std::exception& e) {
    messages_.ErrMessage(e.what());
  }
}
