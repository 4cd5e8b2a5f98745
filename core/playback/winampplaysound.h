#pragma once
// TWinAmpPlaySound: the last engine, remote-controlling an outside player
// program. This build has no such program, so Open raises the general
// exception with the message of a missing program file; it is not caught by
// the fallback chain and reaches the caller of Open.

#include <cstdint>
#include <string>

#include "core/playback/playsoundcontainer.h"

class TPlaySound;

class TWinAmpPlaySound : public TPlaySoundContainer {
public:
  // Takes WinAmpClassName and WinAmpFile from the owner.
  explicit TWinAmpPlaySound(TPlaySound& owner);
  ~TWinAmpPlaySound() override;

  const std::string& WinAmpClassName() const { return className_; }
  void SetWinAmpClassName(const std::string& value) { className_ = value; }
  const std::string& WinAmpFile() const { return file_; }
  void SetWinAmpFile(const std::string& value) { file_ = value; }

  // Throws std::runtime_error.
  void Open() override;
  void Close() override {}
  void Play() override {}
  void Stop() override {}
  void Pause() override {}
  std::uint32_t GetPosition() override { return 0; }
  void SetPosition(std::uint32_t) override {}
  std::uint32_t GetLength() override { return 0; }
  TPSStatus GetStatus() override { return TPSStatus::psClosed; }

private:
  std::string className_;
  std::string file_;
};
