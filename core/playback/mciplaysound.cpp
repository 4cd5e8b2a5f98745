#include "core/playback/mciplaysound.h"

#include "core/playback/playsound.h"

TMCIPlaySound::TMCIPlaySound(TPlaySound& owner) : TPlaySoundContainer(&owner) {}

TMCIPlaySound::~TMCIPlaySound() {
  BeginDestruction();
  Close();
}

void TMCIPlaySound::Open() {
  Close();
  throw EMCIException(kMCINotAvailable);
}
