#pragma once
// The link from the database to the attached playlist: the song commands
// "Abspielen" and "Zur PlayList hinzufügen" hand songs over through it. The
// playlist implements it and registers itself when it is linked to the
// database; the database holds it as a non-owning pointer (the playlist
// unregisters itself before it goes).

class TSongQueueLink {
public:
  virtual ~TSongQueueLink() = default;
  // Appends the database's song number `songIndex`; returns the new entry's index.
  virtual int EnqueueSong(int songIndex) = 0;
  // Plays the entry (asking for its medium when needed); false when it could not be played.
  virtual bool PlayQueued(int entry) = 0;
};
