#pragma once
// TWinAmpPlaySound: the last engine, remote-controlling an outside player
// program. This build has no such program, so Open raises EWinAmpException
// with the message of a missing program file; no engine follows Winamp, so
// the player hands it on to the caller of Open.

#include <stdexcept>
#include <string>

#include "core/playback/unavailableengine.h"

class TPlaySound;

class EWinAmpException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TWinAmpPlaySound : public TUnavailableEngine<EWinAmpException, TEngineKind::ekWinAmp> {
public:
  // Takes WinAmpClassName and WinAmpFile from the owner.
  explicit TWinAmpPlaySound(TPlaySound& owner);

  const std::string& WinAmpClassName() const { return className_; }
  void SetWinAmpClassName(const std::string& value) { className_ = value; }
  const std::string& WinAmpFile() const { return file_; }
  void SetWinAmpFile(const std::string& value) { file_ = value; }

private:
  std::string className_;
  std::string file_;
};
