#include "core/playback/winampplaysound.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/playback/playsound.h"
#include "platform/mpvclient.h"

namespace {

// How long Open waits for the player to have loaded the file.
constexpr int kLoadTimeoutMs = 5000;
// How long a seek waits for playback to restart.
constexpr int kSeekTimeoutMs = 2000;

std::uint32_t ToMs(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return 0;
  const double ms = *seconds * 1000.0 + 0.5;
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
}

}  // namespace

TWinAmpPlaySound::TWinAmpPlaySound(TPlaySound& owner)
    : TPlaySoundContainer(&owner),
      className_(owner.WinAmpClassName()),
      file_(owner.WinAmpFile()),
      client_(std::make_unique<TMpvClient>(PlayerSocketPath(className_))) {}

TWinAmpPlaySound::~TWinAmpPlaySound() {
  BeginDestruction();
  Close();
  client_->QuitStartedPlayer();
}

void TWinAmpPlaySound::SetWinAmpClassName(const std::string& value) {
  if (value == className_) return;
  className_ = value;
  client_->QuitStartedPlayer();
  client_ = std::make_unique<TMpvClient>(PlayerSocketPath(className_));
  opened_ = false;
}

std::string TWinAmpPlaySound::StartErrorText(int cause, const std::string& program) {
  switch (static_cast<TPlayerStartError>(cause)) {
    case TPlayerStartError::psNotFound:
      return "WinAmp kann nicht gestartet werden, da die Datei " + program + " nicht existiert.";
    case TPlayerStartError::psAccessDenied:
      return "WinAmp kann nicht gestartet werden, da der Zugriff auf die Datei abgeblockt wurde.";
    case TPlayerStartError::psNoMemory:
      return "WinAmp kann nicht gestartet werden, da nicht genügend Arbeitsspeicher verfügbar ist.";
    default: return "WinAmp kann nicht gestartet werden, da ShellExecuteEx fehlschlug.";
  }
}

// A socket of a player that is just ending may still take a connection.
bool TWinAmpPlaySound::ConnectAnswering() {
  return client_->Connect() && client_->Command({"client_name"}).has_value();
}

bool TWinAmpPlaySound::Alive() const { return client_->Connected() && !client_->Gone(); }

void TWinAmpPlaySound::EnsurePlayer() {
  if (Alive()) return;
  if (ConnectAnswering()) return;
  // A player we started earlier that has gone is reaped before the next one.
  client_->QuitStartedPlayer(0);
  const TPlayerStartError started = client_->StartPlayer(file_, playerArgs_);
  if (started != TPlayerStartError::psOk) throw EWinAmpException(StartErrorText(static_cast<int>(started), file_));
  for (int i = 0; i < findAttempts_; ++i) {
    if (ConnectAnswering()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(findStepMs_));
  }
  throw EWinAmpException(kWinAmpNoHandle);
}

void TWinAmpPlaySound::LoadPaused() {
  client_->ClearEvents();
  client_->Set("pause", "yes");
  if (!client_->Command({"loadfile", fileName_, "replace"}) || !client_->WaitEvent("file-loaded", kLoadTimeoutMs))
    throw EWinAmpException("Der Player kann die Datei " + fileName_ + " nicht abspielen: " + client_->LastError());
}

bool TWinAmpPlaySound::SeekTo(std::uint32_t position) {
  const std::string seconds = std::to_string(position / 1000) + "." + std::to_string(1000 + position % 1000).substr(1);
  client_->ClearEvents();
  if (!client_->Command({"seek", seconds, "absolute", "exact"})) return false;
  // The position is known again once playback has restarted at the new place.
  client_->WaitEvent("playback-restart", kSeekTimeoutMs);
  return true;
}

void TWinAmpPlaySound::Open() {
  opened_ = false;
  EnsurePlayer();
  client_->Command({"stop"});
  client_->Command({"playlist-clear"});
  LoadPaused();
  opened_ = true;
  stopped_ = true;
}

void TWinAmpPlaySound::Close() {
  // The player keeps running; the file stays in it as in any player.
  opened_ = false;
  stopped_ = false;
}

void TWinAmpPlaySound::Play() {
  if (!opened_ || !Alive()) return;
  if (client_->GetFlag("idle-active").value_or(false)) {
    // Played to its end: the player has let go of the file.
    LoadPaused();
  }
  client_->Set("pause", "no");
  stopped_ = false;
}

void TWinAmpPlaySound::Stop() {
  if (!opened_ || !Alive()) return;
  client_->Set("pause", "yes");
  if (!client_->GetFlag("idle-active").value_or(false)) SeekTo(0);
  stopped_ = true;
}

void TWinAmpPlaySound::Pause() {
  if (!opened_ || !Alive()) return;
  // The player toggles, as the pause command always did.
  client_->Command({"cycle", "pause"});
  stopped_ = false;
}

std::uint32_t TWinAmpPlaySound::GetPosition() {
  if (!opened_ || !Alive()) return 0;
  return ToMs(client_->GetNumber("time-pos"));
}

void TWinAmpPlaySound::SetPosition(std::uint32_t position) {
  if (!opened_ || !Alive()) return;
  if (!SeekTo(position)) throw EWinAmpException(kWinAmpJumpFailed);
}

std::uint32_t TWinAmpPlaySound::GetLength() {
  if (!opened_ || !Alive()) return 0;
  return ToMs(client_->GetNumber("duration"));
}

TPSStatus TWinAmpPlaySound::GetStatus() {
  if (!opened_ || !Alive()) return TPSStatus::psClosed;
  const auto idle = client_->GetFlag("idle-active");
  if (!idle) return Alive() ? TPSStatus::psStopped : TPSStatus::psClosed;
  if (*idle) return TPSStatus::psStopped;
  const auto paused = client_->GetFlag("pause");
  if (!paused) return Alive() ? TPSStatus::psStopped : TPSStatus::psClosed;
  if (!*paused) return TPSStatus::psPlaying;
  return stopped_ ? TPSStatus::psStopped : TPSStatus::psPaused;
}
