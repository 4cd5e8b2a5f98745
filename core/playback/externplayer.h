#pragma once
// The manager's side of the player program: TExternPlayer belongs to a
// TPlaySound that plays through the program `Sonodeck` instead of an engine.
// It finds the player's window (class TSonodeckWnd, caption "Sonodeck"),
// starts the program hidden when there is none, registers the feedback window
// "EPSFeedBackWnd" (caption: this program's path) for the events the player
// reports, pushes the player's settings and sends the commands of the player's
// operations. A player that ends is noticed by the watch timer (every
// kPlayerWatchMs while connected): the operations then do nothing and answer 0
// until the next Open starts a new player.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/childprocess.h"
#include "platform/runtime.h"
#include "platform/winmsg/winmsg.h"

class TPlaySound;

// How often the manager looks for a vanished player.
inline constexpr std::uint32_t kPlayerWatchMs = 250;
// After starting the player: this many connection attempts, kPlayerStartStepMs apart.
inline constexpr int kPlayerStartAttempts = 30;
inline constexpr std::uint32_t kPlayerStartStepMs = 100;
// Environment variable naming the player program to start before any other.
inline constexpr char kPlayerProgramVariable[] = "MELVOX_SONODECK";
inline constexpr char kPlayerGoneText[] =
    "Das Programm Sonodeck wurde unerwartet beendet. Die Wiedergabe ist angehalten.";

class TExternPlayer {
public:
  explicit TExternPlayer(TPlaySound& owner);
  ~TExternPlayer();
  TExternPlayer(const TExternPlayer&) = delete;
  TExternPlayer& operator=(const TExternPlayer&) = delete;

  // Connects to a running player (pushing the settings on a new connection);
  // false when there is none.
  bool Connect();
  // Connects, starting the player when none runs; false when it cannot be reached.
  bool ConnectOrStart();
  bool Connected();
  THWnd PlayerWnd() const { return playerWnd_; }
  THWnd FeedbackWnd() const { return feedback_ ? feedback_->Handle() : 0; }

  // Commands; without a connection they do nothing and answer 0.
  std::int64_t Send(std::int64_t command, std::int64_t argument = 0);
  std::int64_t SendString(std::uint64_t command, const std::string& text);
  // Sends a setting to a player that runs, whether or not the owner plays through it.
  void SendSetting(std::int64_t command, std::int64_t value);
  void SendStringSetting(std::uint64_t command, const std::string& text);

  // The spectrum feed: asks the player to collect spectrum data into the
  // shared-memory block with this identifier (command 36, posted); false
  // without a connection.
  bool RequestSpectrum(std::int64_t sharedMemoryId);

  // The crossover file last set, while connected.
  const std::string& CrossoverFile() const { return crossoverFile_; }
  void SetCrossoverFile(const std::string& file) { crossoverFile_ = file; }

  // Where the player program is looked for, in order: $MELVOX_SONODECK, beside
  // this program, in a Sonodeck folder beside it, in the install folder.
  static std::vector<std::string> ProgramCandidates();

  // Test seam: the connection attempts after a start and the pause between them.
  void SetStartWait(int attempts, std::uint32_t stepMs) {
    startAttempts_ = attempts;
    startStepMs_ = stepMs;
  }

  // Ends the program this instance started (tests: a player killed mid-song).
  int StartedPid() const { return child_.Pid(); }

private:
  bool PlayerAlive();
  void PushSettings();
  std::int64_t HandleFeedback(const TWinMessage& m);
  void Watch();
  void PlayerGone();

  TPlaySound& owner_;
  THWnd playerWnd_ = 0;
  std::unique_ptr<TWinMsgWindow> feedback_;
  TChildProcess child_;
  std::string crossoverFile_;
  TTimer* watch_ = nullptr;
  int startAttempts_ = kPlayerStartAttempts;
  std::uint32_t startStepMs_ = kPlayerStartStepMs;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
