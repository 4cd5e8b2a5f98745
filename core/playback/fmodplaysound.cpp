#include "core/playback/fmodplaysound.h"

#include "core/playback/playsound.h"

TFMODPlaySound::TFMODPlaySound(TPlaySound& owner)
    : TPlaySoundContainer(&owner),
      // Without a library there is no channel whose volume the fades could set.
      fades_(owner.Runtime(), nullptr, [this] { Stop(); }),
      outputType_(static_cast<int>(owner.FMODSoundOutputTypes())),
      mixRate_(owner.FMODMixRate()),
      softChannels_(owner.FMODSoftChannels()),
      bufferSize_(owner.FMODBufferSize()) {
  fades_.SetFadeTime(static_cast<std::uint32_t>(owner.FMODCrossoverTime() < 0 ? 0 : owner.FMODCrossoverTime()));
}

TFMODPlaySound::~TFMODPlaySound() {
  BeginDestruction();
  Close();
}

void TFMODPlaySound::Open() {
  Close();
  throw EFMODException(kFMODNotAvailable);
}

// Nothing is ever open, so these have nothing to act on.
void TFMODPlaySound::Close() {}
void TFMODPlaySound::Play() {}
void TFMODPlaySound::Pause() {}

void TFMODPlaySound::Stop() { fades_.Cancel(); }
