#pragma once
// TPlaySoundContainer: the engine contract. One engine plays one file at a time.
//
// State machine (GetStatus):
//
//   psClosed --Open--> psStopped --Play--> psPlaying --Pause--> psPaused
//       ^                 ^  ^                 |  |                |
//       |                 |  +--- end of file -+  |                |
//       |                 +------ Stop -----------+----------------+
//       +------ Close (from any state) ------------------------------
//
//   psPaused --Pause or Play--> psPlaying. Stop rewinds to position 0.
//   An engine may report a pause in the first moments of a song as psStopped
//   (the plug-in engine does below 500 ms); Pause and Play then still resume.
//   psOpening and psSeeking are never reported by the engines here.
//
// Open raises the engine's own exception class when the file cannot be played
// by it; the player falls back by that class. Without an open file every
// operation does nothing, GetPosition and GetLength answer 0, GetStatus
// psClosed. Positions and lengths are milliseconds.
//
// The end of a song: an engine reports psStopped only once the last sample has
// been played (not when decoding ends), and does so by itself; the player
// takes that status, whatever position and length say, as the end of the song.
//
// Destroying an engine closes it: each concrete engine's destructor calls its
// own Close (a base destructor cannot reach the override).

#include <cstdint>
#include <optional>
#include <string>

#include "core/playback/playsoundtypes.h"
#include "platform/component.h"

class TEngineFades;

class TPlaySoundContainer : public TComponent {
public:
  explicit TPlaySoundContainer(TComponent* owner) : TComponent(owner) {}

  const std::string& FileName() const { return fileName_; }
  virtual void SetFileName(const std::string& value) { fileName_ = value; }

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual std::uint32_t GetPosition() = 0;
  virtual void SetPosition(std::uint32_t position) = 0;
  virtual std::uint32_t GetLength() = 0;
  virtual TPSStatus GetStatus() = 0;

  // The volume fades of an engine that can cross-fade (the FMOD engine), or
  // null. Only such engines take part in crossovers and fading stops.
  virtual TEngineFades* Fades() { return nullptr; }

  // Gapless hand-over (engines that can, the FMOD engine): PrepareNext opens
  // `fileName` ahead and queues it to continue the song in the same output
  // without a gap; the engine reports psStopped once the song's last sample
  // has been heard, while the queued one plays on. TakeNext then makes the
  // queued song the engine's own (true) when it is `fileName` and has taken
  // over. DropNext forgets a queued song and silences it if it already plays.
  virtual bool PrepareNext(const std::string& /*fileName*/) { return false; }
  virtual bool TakeNext(const std::string& /*fileName*/) { return false; }
  virtual void DropNext() {}

  // Which engine this is; none for the player itself, which only forwards.
  virtual std::optional<TEngineKind> Kind() const { return std::nullopt; }
  // The name shown to the user: "FMOD", "Ondix (oxmpeg.OXP)", "MCI", "WinAmp".
  virtual std::string DisplayName() const {
    const std::optional<TEngineKind> kind = Kind();
    return kind ? EngineKindName(*kind) : std::string();
  }

protected:
  std::string fileName_;
};
