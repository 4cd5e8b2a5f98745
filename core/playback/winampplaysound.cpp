#include "core/playback/winampplaysound.h"

#include "core/playback/playsound.h"

TWinAmpPlaySound::TWinAmpPlaySound(TPlaySound& owner)
    : TUnavailableEngine(&owner, "WinAmp kann nicht gestartet werden, da die Datei " + owner.WinAmpFile() +
                                     " nicht existiert."),
      className_(owner.WinAmpClassName()),
      file_(owner.WinAmpFile()) {}
