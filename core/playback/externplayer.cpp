/*
 * Links a TPlaySound to a separate player program through window messages. Connect finds the
 * program's window, creates a feedback window once, sends its handle and every setting, and starts
 * a watch timer; ConnectOrStart can also launch the program and polls until its window appears.
 * Commands go out through Send and SendString, and events come back through HandleFeedback. Watch
 * and Connected detect a vanished player and call PlayerGone, which clears the link and reports
 * the stop; the shared alive_ flag tells callbacks whether this object was destroyed meanwhile.
 */
#include "core/playback/externplayer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/playback/playerprotocol.h"
#include "core/playback/playsound.h"

namespace {

constexpr const char* kFeedbackWndFailed =
    "Fehler beim Erstellen eines Hilfs-Fensters für EPS-FeedBacks (CreateWindow fehlgeschlagen)";

// The string of a WM_COPYDATA, up to its terminating zero.
std::string CopyDataText(const TWinMessage& m) {
  // A message without a zero gives its whole data.
  const std::size_t end = m.data.find('\0');
  return end == std::string::npos ? m.data : m.data.substr(0, end);
}

}  // namespace

TExternPlayer::TExternPlayer(TPlaySound& owner) : owner_(owner) {}

TExternPlayer::~TExternPlayer() {
  *alive_ = false;
  // The player program ends with the player that uses it.
  if (playerWnd_ != 0 && PlayerAlive()) PostMessage(playerWnd_, WM_CLOSE, 0, 0);
  // watch_ is a raw pointer owned here, created in Connect.
  delete watch_;
}

// Candidates in order of preference: the environment variable when set and not empty, the program
// beside this executable, the same name inside a folder of that name there, and then the install
// folder when one is compiled in.
std::vector<std::string> TExternPlayer::ProgramCandidates() {
  std::vector<std::string> result;
  if (const char* env = std::getenv(kPlayerProgramVariable); env != nullptr && *env != '\0') result.emplace_back(env);
  const std::string self = ProgramPath();
  if (!self.empty()) {
    const std::filesystem::path dir = std::filesystem::path(self).parent_path();
    result.push_back((dir / kPlayerProgram).string());
    result.push_back((dir / kPlayerProgram / kPlayerProgram).string());
  }
#ifdef MELVOX_PLAYER_INSTALL_DIR
  result.push_back(std::string(MELVOX_PLAYER_INSTALL_DIR) + "/" + kPlayerProgram);
#endif
  return result;
}

bool TExternPlayer::PlayerAlive() {
  // A child of ours that ended is reaped first: as a zombie it would still
  // look alive.
  if (child_.Pid() > 0) child_.Running();
  // A player found by its window but not started by us is judged by IsWindow alone.
  return playerWnd_ != 0 && IsWindow(playerWnd_);
}

bool TExternPlayer::Connected() {
  // When the window has disappeared, PlayerGone clears the link and also reports the stop.
  if (playerWnd_ == 0) return false;
  if (PlayerAlive()) return true;
  PlayerGone();
  return false;
}

bool TExternPlayer::Connect() {
  // A live link is reused; a dead one is torn down before searching again.
  if (playerWnd_ != 0 && PlayerAlive()) return true;
  if (playerWnd_ != 0) PlayerGone();
  const THWnd h = FindWindow(kPlayerWndClass, std::string(kPlayerWndCaption));
  if (h == 0) return false;
  if (!feedback_) {
    try {
      // The feedback window is created once and kept across reconnections; a failure to create it
      // surfaces as EPlaySoundException.
      feedback_ = std::make_unique<TWinMsgWindow>(owner_.Runtime(), kFeedbackWndClass, ProgramPath());
    } catch (const std::exception&) {
      throw EPlaySoundException(kFeedbackWndFailed);
    }
    feedback_->OnMessage = [this](const TWinMessage& m) { return HandleFeedback(m); };
  }
  // Send does nothing while playerWnd_ is 0, so the handle is stored before the feedback window
  // and the settings are sent.
  playerWnd_ = h;
  crossoverFile_.clear();
  Send(pmFeedbackWnd, feedback_->Handle());
  PushSettings();
  // The watch timer is created disabled, only once, and enabled on every connection; PlayerGone
  // disables it again.
  if (watch_ == nullptr) {
    watch_ = new TTimer(nullptr, owner_.Runtime());
    watch_->SetEnabled(false);
    watch_->SetInterval(kPlayerWatchMs);
    watch_->OnTimer = [this](TComponent*) { Watch(); };
  }
  watch_->SetEnabled(true);
  return true;
}

bool TExternPlayer::ConnectOrStart() {
  if (Connect()) return true;
  bool started = false;
  // The first existing candidate that starts is used; if none starts, the call returns false
  // without waiting.
  for (const std::string& program : ProgramCandidates()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program, ec)) continue;
    if (child_.Start(program, {kNoVisibleArg})) {
      started = true;
      break;
    }
  }
  if (!started) return false;
  // Polls up to startAttempts_ times, startStepMs_ apart, and gives up at once when the child has
  // exited.
  for (int attempt = 0; attempt < startAttempts_; ++attempt) {
    if (Connect()) return true;
    if (!child_.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(startStepMs_));
  }
  if (Connect()) return true;
  // A player that comes up only now would run hidden and unused.
  child_.Kill();
  return false;
}

std::int64_t TExternPlayer::Send(std::int64_t command, std::int64_t argument) {
  // Waits for the player's answer; without a link it returns 0.
  return playerWnd_ == 0 ? 0 : SendMessage(playerWnd_, WM_USER, command, argument);
}

std::int64_t TExternPlayer::SendString(std::uint64_t command, const std::string& text) {
  if (playerWnd_ == 0) return 0;
  std::int64_t result = 0;
  // The text travels as WM_COPYDATA with the feedback window as sender; a failed send gives 0.
  return SendCopyData(playerWnd_, FeedbackWnd(), command, text, &result) ? result : 0;
}

bool TExternPlayer::RequestSpectrum(std::int64_t sharedMemoryId) {
  // Posted, not sent, so the caller does not wait; gives false when there is no link or the post
  // fails.
  return playerWnd_ != 0 && PostMessage(playerWnd_, WM_USER, pmSpectrum, sharedMemoryId);
}

void TExternPlayer::SendSetting(std::int64_t command, std::int64_t value) {
  // A new connection pushes every setting anyway.
  const bool wasConnected = playerWnd_ != 0 && PlayerAlive();
  // Connect runs either way, so a changed setting can itself bring up the link.
  if (Connect() && wasConnected) Send(command, value);
}

void TExternPlayer::SendStringSetting(std::uint64_t command, const std::string& text) {
  const bool wasConnected = playerWnd_ != 0 && PlayerAlive();
  if (Connect() && wasConnected) SendString(command, text);
}

void TExternPlayer::PushSettings() {
  // Every value is read from the owner at the time of the call.
  const TPlaySound& ps = owner_;
  Send(pmUseFMOD, ps.UseFMOD() ? 1 : 0);
  Send(pmUseMCI, ps.UseMCI() ? 1 : 0);
  Send(pmUseOndix, ps.UseOndix() ? 1 : 0);
  Send(pmUseWinAmp, ps.UseWinAmp() ? 1 : 0);
  Send(pmCrossoverTime, ps.FMODCrossoverTime());
  Send(pmOutputType, static_cast<std::int64_t>(ps.FMODSoundOutputTypes()));
  Send(pmMixRate, ps.FMODMixRate());
  Send(pmSoftChannels, ps.FMODSoftChannels());
  Send(pmBufferSize, ps.FMODBufferSize());
  Send(pmOndixBufferCount, ps.OndixBufferCount());
  Send(pmOndixBufferSize, ps.OndixBufferSize());
  SendString(pscWinAmpClassName, ps.WinAmpClassName());
  SendString(pscWinAmpFile, ps.WinAmpFile());
}

void TExternPlayer::Watch() {
  if (playerWnd_ != 0 && !PlayerAlive()) PlayerGone();
}

void TExternPlayer::PlayerGone() {
  // The link is cleared before any callback, so code called from OnPlayingStopped sees the player
  // as gone.
  playerWnd_ = 0;
  crossoverFile_.clear();
  if (watch_ != nullptr) watch_->SetEnabled(false);
  TPlaySound& ps = owner_;
  // OnPlayingStopped may destroy this player, whose destructor clears *alive_. The local copy of
  // the shared flag stays readable, and when it is false nothing more of this object is touched.
  const std::shared_ptr<bool> alive = alive_;
  if (ps.OnPlayingStopped) ps.OnPlayingStopped(&ps);
  if (!*alive) return;
  if (ps.VisPlaySound() != nullptr) ps.VisPlaySound()->Refresh();
  ps.Messages().ErrMessage(kPlayerGoneText);
}

// The events of the player program, as its TPlaySound reports them.
std::int64_t TExternPlayer::HandleFeedback(const TWinMessage& m) {
  TPlaySound& ps = owner_;
  // An instance that is itself a player program's player leaves the song's
  // end, the play count and the crossover mode to its own manager.
  const bool isPlayer = ps.Feedback() != nullptr;
  TVisPlaySoundLink* vis = ps.VisPlaySound();
  if (m.msg == WM_COPYDATA) {
    // Only the file-name copy is shown; every WM_COPYDATA is answered with 1.
    if (m.dwData == kFeedbackFileName && vis != nullptr) vis->ShowTitle(CopyDataText(m));
    return 1;
  }
  // An answer of 0 means the message was not handled here.
  if (m.msg != WM_PLAYERFEEDBACK) return 0;
  // The event's argument is the low 32 bits of lParam.
  const auto argument = static_cast<std::uint32_t>(m.lParam);
  switch (m.wParam) {
    case static_cast<std::int64_t>(TFeedbackCode::fcEndOfSong):
      if (!isPlayer) ps.EndOfSong();
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcPlaying):
      if (ps.OnPlaying) ps.OnPlaying(&ps, argument);
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcStopped):
      if (ps.OnPlayingStopped) ps.OnPlayingStopped(&ps);
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcPosition):
      // Each position report asks the player for the song length with a blocking Send.
      if (vis != nullptr) vis->ShowPosition(argument, static_cast<std::uint32_t>(Send(pmGetLength)));
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcRefresh):
      if (vis != nullptr) vis->Refresh();
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcCrossover):
      ps.ReachedCrossover();
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcPlayCount):
      if (!isPlayer) ps.AddPlayCount(argument);
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcStarted):
      if (ps.OnPlayingStarted) ps.OnPlayingStarted(&ps);
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcPaused):
      if (ps.OnPlayingPaused) ps.OnPlayingPaused(&ps);
      break;
    case static_cast<std::int64_t>(TFeedbackCode::fcResumed):
      if (ps.OnPlayingResumed) ps.OnPlayingResumed(&ps);
      break;
    case kFeedbackAskCrossover:
      if (isPlayer) break;
      // The answer is the crossover mode limited to its low seven bits; a player instance falls
      // through and answers 1, like every other event.
      return static_cast<std::int64_t>(ps.CrossoverMode()) & 0x7F;
    default: break;
  }
  return 1;
}
