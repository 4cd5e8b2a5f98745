#include "core/playback/mciplaysound.h"

#include "core/playback/playsound.h"

// Builds the media-device engine as a TUnavailableEngine carrying kMCINotAvailable.
TMCIPlaySound::TMCIPlaySound(TPlaySound& owner) : TUnavailableEngine(&owner, kMCINotAvailable) {}
