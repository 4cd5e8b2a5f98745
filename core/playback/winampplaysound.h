#pragma once
// TWinAmpPlaySound: the last engine. It remote-controls an outside player
// program, mpv, over its JSON IPC socket: WinAmpFile names the program (default
// "mpv"), WinAmpClassName the socket ($XDG_RUNTIME_DIR/melvox/<name>.sock). A
// player already listening there is used; otherwise one is started and waited
// for. A player started here is asked to quit when the engine goes; one that
// was found running stays.
//
// Errors are EWinAmpException, which the playback component does not catch for
// a fallback. A player that has gone (killed, crashed, hung beyond the answer
// time-out) makes the operations answer 0 / psClosed until the next Open finds
// or starts one again.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/playback/playsoundcontainer.h"

class TPlaySound;
class TMpvClient;

class EWinAmpException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kWinAmpJumpFailed = "Fehler beim Setzen der neuen Position.";
inline constexpr const char* kWinAmpNoHandle =
    "WinAmp konnte zwar gestartet werden, es kann allerdings kein Handle für WinAmp gefunden werden.";

// Looks for the started player's socket this often, this many ms apart.
inline constexpr int kWinAmpFindAttempts = 51;
inline constexpr int kWinAmpFindIntervalMs = 50;

class TWinAmpPlaySound : public TPlaySoundContainer {
public:
  // Takes WinAmpClassName and WinAmpFile from the owner.
  explicit TWinAmpPlaySound(TPlaySound& owner);
  ~TWinAmpPlaySound() override;

  const std::string& WinAmpClassName() const { return className_; }
  void SetWinAmpClassName(const std::string& value);
  const std::string& WinAmpFile() const { return file_; }
  void SetWinAmpFile(const std::string& value) { file_ = value; }
  // Further arguments for a player started here (tests pass "--ao=null").
  void SetPlayerArguments(std::vector<std::string> args) { playerArgs_ = std::move(args); }
  // Test seam: how often a started player is looked for, and how many ms apart.
  void SetStartWait(int attempts, int stepMs) {
    findAttempts_ = attempts;
    findStepMs_ = stepMs;
  }

  void Open() override;
  void Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override;
  TPSStatus GetStatus() override;
  std::optional<TEngineKind> Kind() const override { return TEngineKind::ekWinAmp; }

  // The start error text for a program start that failed (exposed for tests).
  static std::string StartErrorText(int cause, const std::string& program);

private:
  // Finds or starts the player; raises EWinAmpException when neither works.
  void EnsurePlayer();
  // Connects to the socket and checks that a player answers there.
  bool ConnectAnswering();
  // Connected to a player that still answers.
  bool Alive() const;
  // Jumps to `position` ms and waits until the player plays (or holds) there.
  bool SeekTo(std::uint32_t position);
  // Loads the file paused and waits until the player knows its length.
  void LoadPaused();

  std::string className_;
  std::string file_;
  std::vector<std::string> playerArgs_;
  int findAttempts_ = kWinAmpFindAttempts;
  int findStepMs_ = kWinAmpFindIntervalMs;
  std::unique_ptr<TMpvClient> client_;
  bool opened_ = false;
  // Stop keeps the file loaded, paused at 0: a paused player then means stopped.
  bool stopped_ = false;
};
