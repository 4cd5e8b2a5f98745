/*
 * Turns window messages from a manager into calls on the program's TPlaySound and reports that
 * player's events back. HandleMessage sends WM_USER to HandleCommand, WM_COPYDATA to HandleString
 * and WM_CLOSE to OnClose, and the handler's return value is the sender's answer. Command 22 sets
 * the feedback window and makes this endpoint the player's feedback link. Report and
 * ReportFileName then post to that window, and AskCrossoverMode waits on it for an answer. While
 * no feedback window is set, all three do nothing.
 */
#include "core/playback/playerendpoint.h"

#include <exception>

#include "core/playback/enginefades.h"
#include "core/playback/playerprotocol.h"
#include "core/playback/playsound.h"

namespace {

// The player waits this long for the manager's crossover mode.
constexpr std::uint32_t kAskCrossoverTimeoutMs = 1000;

// Cuts the text at its first NUL, the terminator that ReportFileName appends: "a.mp3\0" gives
// "a.mp3". Data without a NUL is taken whole.
std::string CopyDataText(const TWinMessage& m) {
  const std::size_t end = m.data.find('\0');
  return end == std::string::npos ? m.data : m.data.substr(0, end);
}

}  // namespace

TPlayerEndpoint::TPlayerEndpoint(TPlaySound& player)
    : player_(player), window_(player.Runtime(), kPlayerWndClass, kPlayerInitCaption) {
  // The lambda keeps `this`, which stays valid because copying is deleted.
  window_.OnMessage = [this](const TWinMessage& m) { return HandleMessage(m); };
}

TPlayerEndpoint::~TPlayerEndpoint() {
  // The player's link is cleared only while it still points here, so a link set later by someone
  // else is kept.
  if (player_.Feedback() == this) player_.SetFeedback(nullptr);
}

void TPlayerEndpoint::SetReady() { window_.SetCaption(kPlayerWndCaption); }

std::int64_t TPlayerEndpoint::HandleMessage(const TWinMessage& m) {
  // Engine failures are shown here; they must not unwind into the message loop.
  try {
    switch (m.msg) {
      case WM_USER: return HandleCommand(m.wParam, m.lParam);
      case WM_COPYDATA: return HandleString(m.dwData, CopyDataText(m));
      case WM_CLOSE:
        if (OnClose) OnClose();
        return 0;
      default: return 0;
    }
  } catch (const std::exception& e) {
    // The failure is shown to the user and answered with 0, the same answer an unknown message
    // gets.
    player_.Messages().ErrMessage(e.what());
    return 0;
  }
}

std::int64_t TPlayerEndpoint::HandleCommand(std::int64_t code, std::int64_t argument) {
  TPlaySound& ps = player_;
  // Both engine pointers are read once, before the switch. The cases that free or replace engines
  // work on `ps` and never use these copies.
  TPlaySoundContainer* main = ps.backend_;
  TPlaySoundContainer* co = ps.crossoverBackend_;
  TEngineFades* coFades = co != nullptr ? co->Fades() : nullptr;
  // One argument, read two ways: 5000 gives ms 5000 and value 5000, while -1 gives ms 4294967295
  // and value -1.
  const auto ms = static_cast<std::uint32_t>(argument);
  const auto value = static_cast<std::int32_t>(argument);
  switch (code) {
    case pmGetPosition: return main != nullptr ? main->GetPosition() : 0;
    case pmSetPosition:
      if (main != nullptr) main->SetPosition(ms);
      break;
    case pmGetLength: return main != nullptr ? main->GetLength() : 0;
    // Only the low seven bits of the status go back to the manager. Without a main engine the
    // answer is 0.
    case pmGetStatus: return main != nullptr ? static_cast<std::int64_t>(main->GetStatus()) & 0x7F : 0;
    case pmCrossoverOpen:
      if (co != nullptr) co->Open();
      break;
    case pmCrossoverFadeTime:
      if (coFades != nullptr) coFades->SetFadeTime(ms);
      break;
    case pmCrossoverFadeOut:
      if (coFades != nullptr) {
        // A nonzero argument starts the fade-out and zero cancels it.
        if (argument != 0)
          coFades->StartFadeOut();
        else
          coFades->Cancel();
      }
      break;
    case pmFreeMain: ps.FreeBackend(); break;
    case pmFreeCrossover: ps.FreeCrossoverBackend(); break;
    // A player that itself plays through another program ignores the playing commands.
    case pmPlay:
      if (!ps.PlayExtern()) ps.Play();
      break;
    case pmCrossoverPlay:
      if (co != nullptr) co->Play();
      break;
    case pmCrossoverCreate:
      // Any earlier crossover engine is freed first. The new FMOD engine gets its file through
      // pscSetCrossoverFile and is opened by pmCrossoverOpen.
      ps.FreeCrossoverBackend();
      ps.crossoverBackend_ = ps.MakeEngine(TEngineKind::ekFMOD);
      break;
    case pmStop:
      if (!ps.PlayExtern()) ps.Stop(argument != 0);
      break;
    case pmPause:
      if (!ps.PlayExtern()) ps.Pause();
      break;
    case pmFeedbackWnd:
      // A zero argument clears both the window and the player's link, so reports stop.
      feedbackWnd_ = argument;
      ps.SetFeedback(argument != 0 ? this : nullptr);
      break;
    // Settings go to the fields directly: the player forwards them nowhere.
    case pmUseFMOD: ps.use_[static_cast<int>(TEngineKind::ekFMOD)] = argument != 0; break;
    case pmUseMCI: ps.use_[static_cast<int>(TEngineKind::ekMCI)] = argument != 0; break;
    case pmUseOndix: ps.use_[static_cast<int>(TEngineKind::ekOndix)] = argument != 0; break;
    case pmUseWinAmp: ps.use_[static_cast<int>(TEngineKind::ekWinAmp)] = argument != 0; break;
    case pmCrossoverTime: ps.crossoverTime_ = value; break;
    case pmOutputType:
      // An out-of-range output type is ignored but still answered with 1.
      if (argument >= 0 && argument < kFSoundOutputTypeCount)
        ps.outputType_ = static_cast<TFSoundOutputTypes>(argument);
      break;
    case pmMixRate: ps.mixRate_ = value; break;
    case pmSoftChannels: ps.softChannels_ = value; break;
    case pmBufferSize: ps.fmodBufferSize_ = value; break;
    case pmOndixBufferCount: ps.ondixBufferCount_ = value; break;
    case pmOndixBufferSize: ps.ondixBufferSize_ = value; break;
    case pmSpectrum:
      if (OnSpectrumRequest) OnSpectrumRequest(argument);
      break;
    // Unknown codes answer 0. Handled commands answer 1, except the queries, which answer with
    // their value.
    default: return 0;
  }
  return 1;
}

std::int64_t TPlayerEndpoint::HandleString(std::uint64_t code, const std::string& text) {
  TPlaySound& ps = player_;
  switch (code) {
    case pscSetFileName:
      // Without a main engine the name is dropped, yet it is still answered with 1.
      if (ps.backend_ != nullptr) {
        ps.fileName_ = text;
        ps.backend_->SetFileName(text);
      }
      break;
    case pscSetCrossoverFile:
      if (ps.crossoverBackend_ != nullptr) {
        ps.coFile_ = text;
        ps.crossoverBackend_->SetFileName(text);
      }
      break;
    case pscOpen:
      // SetFileName closes the current song, opens the new one and plays it if AutoPlay is set.
      if (!ps.PlayExtern()) ps.SetFileName(text);
      break;
    case pscCrossoverTo:
      // Under PlayExtern a crossover is refused with 0. Otherwise the answer is 1 only when the
      // current engine could fade.
      if (ps.PlayExtern()) return 0;
      return ps.CrossoverTo(text) ? 1 : 0;
    case pscWinAmpClassName: ps.winAmpClassName_ = text; break;
    case pscWinAmpFile: ps.winAmpFile_ = text; break;
    default: return 0;
  }
  return 1;
}

void TPlayerEndpoint::Report(TFeedbackCode code, std::uint32_t argument) {
  // Dropped while no feedback window is set.
  if (feedbackWnd_ != 0) PostMessage(feedbackWnd_, WM_PLAYERFEEDBACK, static_cast<std::int64_t>(code), argument);
}

// Posted like the events, so that the manager sees it in their order.
void TPlayerEndpoint::ReportFileName(const std::string& fileName) {
  if (feedbackWnd_ == 0) return;
  TWinMessage m;
  m.msg = WM_COPYDATA;
  m.wParam = window_.Handle();
  m.dwData = kFeedbackFileName;
  // The name is cut to kMaxCopyData - 1 characters, so that the name plus the NUL stays within
  // kMaxCopyData.
  m.data = fileName.substr(0, kMaxCopyData - 1);
  m.data.push_back('\0');
  PostMessage(feedbackWnd_, m);
}

std::optional<TCrossover> TPlayerEndpoint::AskCrossoverMode() {
  if (feedbackWnd_ == 0) return std::nullopt;
  TWinMessage m;
  m.msg = WM_PLAYERFEEDBACK;
  m.wParam = kFeedbackAskCrossover;
  std::int64_t result = 0;
  // Blocks for up to kAskCrossoverTimeoutMs. A failed or timed-out send gives nullopt, and
  // CrossoverMode then falls back to its own default.
  if (!SendMessageTimeout(feedbackWnd_, m, kAskCrossoverTimeoutMs, &result)) return std::nullopt;
  // Answers outside 0..coAlways are treated like no answer.
  if (result < 0 || result > static_cast<std::int64_t>(TCrossover::coAlways)) return std::nullopt;
  return static_cast<TCrossover>(result);
}
