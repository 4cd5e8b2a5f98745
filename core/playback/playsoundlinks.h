#pragma once
// The player's links to the components around it that live in modules above
// it or beside it (playlist, visual player, spectrum display, remote control,
// the player program's feedback window). Each implements its link; the player
// holds links as non-owning pointers and clears them when the component goes.

#include <cstdint>
#include <optional>
#include <string>

#include "core/playback/playsoundtypes.h"

class TComponent;
class TPlaySound;

// A component that keeps a reference to the player (spectrum display, remote
// control, playlist): the player sets it when linked and clears it on unlinking
// or when the player is destroyed.
class TPlaySoundPeer {
public:
  virtual ~TPlaySoundPeer() = default;
  // The component behind the link, for free notification.
  virtual TComponent& PeerComponent() = 0;
  virtual void SetPlaySoundRef(TPlaySound* playSound) = 0;
};

// What the player asks of the playlist.
class TPlayListLink : public TPlaySoundPeer {
public:
  // The key of the entry played last.
  virtual std::string CurrentEntry() const = 0;
  // The song ended: the next entry by the play order.
  virtual void Next() = 0;
  // The crossover zone was reached: the next entry, cross-faded.
  virtual void NextCrossover() = 0;
  // The file Next would play now, when that is known without side effects
  // (nothing asked, nothing chosen at random); empty otherwise.
  virtual std::string NextFile() { return {}; }
  virtual bool PlayNext(bool crossover, bool checkOnly, bool askForMedium, bool fallback) = 0;
  virtual bool PlayPrevious(bool crossover, bool checkOnly, bool askForMedium, bool fallback) = 0;
  // Redraws the playlist's visual list.
  virtual void RefreshVisual() = 0;
};

// The visual player panel. It registers itself (SetVisPlaySound) and
// unregisters before it is destroyed.
class TVisPlaySoundLink {
public:
  virtual ~TVisPlaySoundLink() = default;
  // The crossover mode chosen on the panel.
  virtual TCrossover Crossover() const = 0;
  virtual void SetCrossover(TCrossover mode) = 0;
  // No song can be shown (the file does not exist).
  virtual void ShowNoFile() = 0;
  virtual void ShowTitle(const std::string& fileName) = 0;
  virtual void ShowPosition(std::uint32_t position, std::uint32_t length) = 0;
  virtual void Refresh() = 0;
  // The player is being destroyed: drop the reference to it.
  virtual void PlaySoundGone() = 0;
};

// Events a player program reports to the manager's feedback window.
enum class TFeedbackCode : std::uint8_t {
  fcEndOfSong = 1, fcPlaying = 2, fcStopped = 3, fcPosition = 4, fcRefresh = 5,
  fcCrossover = 6, fcPlayCount = 7, fcStarted = 8, fcPaused = 9, fcResumed = 10
};

// The manager's feedback window as seen from the player program. Events are
// posted; the file name goes with the start of playing.
class TPlayerFeedbackLink {
public:
  virtual ~TPlayerFeedbackLink() = default;
  virtual void Report(TFeedbackCode code, std::uint32_t argument) = 0;
  virtual void ReportFileName(const std::string& fileName) = 0;
  // The manager's crossover mode; none when it cannot be asked.
  virtual std::optional<TCrossover> AskCrossoverMode() { return std::nullopt; }
};
