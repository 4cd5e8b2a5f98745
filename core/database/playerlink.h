#pragma once
// The link from the database to the attached player: before a file moves or
// goes to the trash the player lets go of it, and afterwards picks it up again
// at its new place. The player component implements it; the database holds it
// as a non-owning pointer (the player unregisters itself before it goes).

#include <string>

class TPlayerFileLink {
public:
  virtual ~TPlayerFileLink() = default;
  // When the player has `path` open (or prepared as the next file), it
  // remembers its position and state (playing, paused, stopped), closes the
  // file and returns true; otherwise false.
  virtual bool ReleaseFile(const std::string& path) = 0;
  // Takes a released file up again under `path`: a playing file is opened, set
  // to the remembered position and played; a paused one opened and positioned;
  // a stopped one stays closed.
  virtual void ResumeFile(const std::string& path) = 0;
};

// Whether a file can be played at all: the attached player tries its own
// engines on it. The player registers itself when it is linked to the
// database; the database holds it as a non-owning pointer.
class TPlayableTest {
public:
  virtual ~TPlayableTest() = default;
  virtual bool CanPlayFile(const std::string& path) = 0;
};
