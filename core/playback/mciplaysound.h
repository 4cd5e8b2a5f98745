#pragma once
// TMCIPlaySound: the media-control engine. This build has no media-control
// device, so Open raises EMCIException as on a machine without it, and the
// player falls back to the Winamp engine.

#include <stdexcept>

#include "core/playback/unavailableengine.h"

class TPlaySound;

class EMCIException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kMCINotAvailable =
    "Fehler bei mciSendCommand mit MCI_OPEN.\r\nKein MCI-Gerät für diesen Dateityp verfügbar.";

class TMCIPlaySound : public TUnavailableEngine<EMCIException, TEngineKind::ekMCI> {
public:
  explicit TMCIPlaySound(TPlaySound& owner);
};
