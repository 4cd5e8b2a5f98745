#pragma once
// Converting songs of the database to WAV, MP3 or WMA: each song's file is
// replaced by the converted file and its record brought up to date.
//
// A run asks for the target format once (stored as LastMusicFormat). WAV is
// made by playing the song through the decoder plug-in engine into a WAV file,
// MP3 by the encoder library from a WAV file (other sources are first made into
// a temporary WAV), WMA by the WMA encoder. The source file is deleted only
// after the new file has been checked (it exists, its format reads, its length
// is within a second of the source's); otherwise the new file goes, the source
// stays, and the run ends with a German message. The record keeps its texts,
// counters and flags; its format part comes from the new file, and the tag is
// written into the new file.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/database/musicdatabase.h"
#include "encoding/mp3encoder.h"
#include "encoding/wmaencoder.h"

enum TMusicFormat : std::uint8_t { mfNone = 0, mfWave = 1, mfMP3 = 2, mfWMA = 3 };

class TSongConversion {
public:
  TSongConversion(TMusicDatabase& db, TMessageFunctions& messages);
  ~TSongConversion();

  // The target format of this run; mfNone asks at the first song.
  TMusicFormat Format = mfNone;
  // Where the encoder library and the WMA script are taken from (defaults: the module folders).
  std::string BladeEncFile = kBladeEncFile;
  std::string WMAScript;
  // The copy of a CD song in the song cache, or nothing (default: the database's song cache).
  std::function<std::optional<std::string>(const std::string& key)> CachedCopy;
  // Why the last ConvertSongs ended before its last song without raising
  // (a CD song without a cache copy, a cancel); empty when it went through.
  const std::string& StopReason() const { return stopReason_; }

  // -1 all songs, -2 the marked songs, else one song index. Returns the number converted.
  int ConvertSongs(int which);
  // One file into the target format beside it (extension changed). False when
  // cancelled or refused; raises with a German text on errors.
  bool ConvertFile(const std::string& source, TID3Tag& tag);

private:
  bool Prepare();
  bool ConvertSong(int index);
  bool ToWave(const std::string& source, const std::string& target);
  bool ToMp3(const std::string& source, const std::string& target);

  TMusicDatabase& db_;
  TMessageFunctions& messages_;
  std::unique_ptr<TBladeEncLibrary> mp3_;
  std::unique_ptr<TWMAEncoder> wma_;
  std::string stopReason_;
};

class ESongConversion : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
