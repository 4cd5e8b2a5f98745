#include "core/playback/winampplaysound.h"

#include <stdexcept>

#include "core/playback/playsound.h"

TWinAmpPlaySound::TWinAmpPlaySound(TPlaySound& owner)
    : TPlaySoundContainer(&owner), className_(owner.WinAmpClassName()), file_(owner.WinAmpFile()) {}

TWinAmpPlaySound::~TWinAmpPlaySound() {
  BeginDestruction();
  Close();
}

void TWinAmpPlaySound::Open() {
  throw std::runtime_error("WinAmp kann nicht gestartet werden, da die Datei " + file_ + " nicht existiert.");
}
