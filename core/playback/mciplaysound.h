#pragma once
// TMCIPlaySound: the media-control engine. This build has no media-control
// device, so Open raises EMCIException as on a machine without it, and the
// player falls back to the Winamp engine.

#include <cstdint>
#include <stdexcept>

#include "core/playback/playsoundcontainer.h"

class TPlaySound;

class EMCIException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kMCINotAvailable =
    "Fehler bei mciSendCommand mit MCI_OPEN.\r\nKein MCI-Gerät für diesen Dateityp verfügbar.";

class TMCIPlaySound : public TPlaySoundContainer {
public:
  explicit TMCIPlaySound(TPlaySound& owner);
  ~TMCIPlaySound() override;

  void Open() override;
  void Close() override {}
  void Play() override {}
  void Stop() override {}
  void Pause() override {}
  std::uint32_t GetPosition() override { return 0; }
  void SetPosition(std::uint32_t) override {}
  std::uint32_t GetLength() override { return 0; }
  TPSStatus GetStatus() override { return TPSStatus::psClosed; }
};
