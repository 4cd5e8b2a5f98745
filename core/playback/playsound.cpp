/*
 * Chooses, opens and frees the player's engines and passes its queries and properties on to them.
 * Open takes the first enabled engine row that lists the file's extension. TryEngine opens that
 * engine and, when it fails, walks the fallback chain set by the exception's class, trying each
 * engine at most once. With PlayExtern set, queries go to the player program; otherwise they go to
 * backend_. backend_ and crossoverBackend_ may be one object, so both Free methods delete only
 * when the other pointer differs. Links are mutual and are cleared in Notification when a
 * component goes.
 */
#include "core/playback/playsound.h"

#include <algorithm>
#include <optional>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/database/musicdatabase.h"
#include "core/playback/enginefades.h"
#include "core/playback/externplayer.h"
#include "core/playback/playerprotocol.h"
#include "core/playback/fmodplaysound.h"
#include "core/playback/mciplaysound.h"
#include "core/playback/ondixplaysound.h"
#include "core/playback/winampplaysound.h"
#include "toolsapi/paths.h"

namespace {

constexpr const char* kNoEngine =
    "Keine Engine zum Verwenden freigegeben (UseFMOD, UseMCI, UseOndix, UseWinAmp, ...)";
constexpr const char* kCannotStartPlayer =
    "Kann das Programm Sonodeck nicht starten. Der Sound wird intern abgespielt.";
constexpr std::chrono::milliseconds kWaitStep{250};

// The file types each engine plays, in the order of preference; the Winamp
// engine takes any file.
struct TEngineRow {
  TEngineKind kind;
  std::vector<std::string> exts;
};

// Rows are checked in order. The Winamp row has no extensions and so matches any file: for ".ogg"
// with FMOD disabled, neither the Ondix nor the MCI row matches and Winamp is chosen.
const std::vector<TEngineRow>& EngineRows() {
  static const std::vector<TEngineRow> rows = {
      {TEngineKind::ekFMOD, {".mp3", ".mp2", ".wma", ".wav", ".mid", ".rmi", ".raw", ".asf", ".ogg", ".mod",
                             ".s3m", ".xm", ".it", ".sgt"}},
      {TEngineKind::ekOndix, {".mp3", ".mp2", ".wma", ".wav"}},
      {TEngineKind::ekMCI, {".mp3", ".mp2", ".wma", ".wav", ".mid", ".rmi", ".cda", ".avi"}},
      {TEngineKind::ekWinAmp, {}},
  };
  return rows;
}

// Directories and errors give false; the error_code overload keeps the filesystem call from
// throwing.
bool FileExists(const std::string& fileName) {
  if (fileName.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(fileName, ec);
}

// The engines to try after an engine's Open failed, by the class of its
// exception. Any other exception is not an engine's "cannot play this" and is
// thrown on.
std::vector<TEngineKind> FallbackAfter(const std::exception_ptr& error) {
  // Rethrowing is how the class is tested. An exception none of the clauses match leaves this
  // function and the caller's catch as well.
  try {
    std::rethrow_exception(error);
  } catch (const EFMODException&) {
    return {TEngineKind::ekOndix, TEngineKind::ekMCI, TEngineKind::ekWinAmp};
  } catch (const TOxSException&) {
    return {TEngineKind::ekMCI, TEngineKind::ekWinAmp};
  } catch (const EMCIException&) {
    return {TEngineKind::ekWinAmp};
  }
}

// One bit per kind for TryEngine's `tried` mask: a kind whose value is 2 gives 0b100.
unsigned Bit(TEngineKind kind) { return 1u << static_cast<unsigned>(kind); }

}  // namespace

TPlaySound::TPlaySound(TComponent* owner, TRuntime& runtime, TMessageFunctions& messages)
    : TPlaySoundContainer(owner), runtime_(runtime), messages_(messages) {
  // These are the default factories; SetEngineFactory can replace any of them.
  factories_[static_cast<int>(TEngineKind::ekFMOD)] = [](TPlaySound& o) { return new TFMODPlaySound(o); };
  factories_[static_cast<int>(TEngineKind::ekOndix)] = [](TPlaySound& o) { return new TOndixPlaySound(o); };
  factories_[static_cast<int>(TEngineKind::ekMCI)] = [](TPlaySound& o) { return new TMCIPlaySound(o); };
  factories_[static_cast<int>(TEngineKind::ekWinAmp)] = [](TPlaySound& o) { return new TWinAmpPlaySound(o); };
  // The end watch starts disabled and runs only while a song plays.
  endTimer_ = new TTimer(this, runtime_);
  endTimer_->SetEnabled(false);
  endTimer_->SetInterval(kEndWatchMs);
  endTimer_->OnTimer = [this](TComponent*) { EndWatchTick(); };
}

TPlaySound::~TPlaySound() {
  // Peers drop their references first; then the engines and timers go.
  if (playList_.link != nullptr) playList_.link->SetPlaySoundRef(nullptr);
  if (dspDraw_.link != nullptr) dspDraw_.link->SetPlaySoundRef(nullptr);
  if (remoteControl_.link != nullptr) remoteControl_.link->SetPlaySoundRef(nullptr);
  if (musicDatabase_ != nullptr) {
    musicDatabase_->SetOptionsClient(TOptionsSlot::osPlaySound, nullptr);
    if (musicDatabase_->PlaySound() == this) musicDatabase_->SetPlaySound(nullptr);
    if (musicDatabase_->PlayableTest() == this) musicDatabase_->SetPlayableTest(nullptr);
  }
  if (visPlaySound_ != nullptr) visPlaySound_->PlaySoundGone();
  playList_ = {};
  dspDraw_ = {};
  remoteControl_ = {};
  musicDatabase_ = nullptr;
  visPlaySound_ = nullptr;
  // Peers and links are already cleared at this point, so nothing that Close and the frees below
  // trigger can reach them.
  BeginDestruction();
  Close();
  extern_.reset();  // closes the player program this player used
  delete mainTimer_;
  delete endTimer_;
  delete autoStopTimer_;
  mainTimer_ = endTimer_ = autoStopTimer_ = nullptr;
}

void TPlaySound::SetEngineFactory(TEngineKind kind, TEngineFactory factory) {
  factories_[static_cast<int>(kind)] = std::move(factory);
}

TPlaySoundContainer* TPlaySound::MakeEngine(TEngineKind kind) {
  const TEngineFactory& factory = factories_[static_cast<int>(kind)];
  // A kind whose factory was cleared has no engine: this throws instead of returning null.
  if (!factory) throw EPlaySoundException(std::string("Engine nicht vorhanden: ") + EngineKindName(kind));
  return factory(*this);
}

// ---- Engine selection

void TPlaySound::Open() {
  // A new open makes any song queued for gapless play stale.
  gaplessFile_.clear();
  if (playList_.link != nullptr) playList_.link->RefreshVisual();
  // A missing file is not an error: the visual player shows it, and no engine is made.
  if (!FileExists(fileName_)) {
    if (visPlaySound_ != nullptr) visPlaySound_->ShowNoFile();
    return;
  }
  const std::string ext = ExtractFileExtLower(fileName_);
  for (const TEngineRow& row : EngineRows()) {
    if (!UseEngineKind(row.kind)) continue;
    // For "song.wav" with FMOD enabled, the FMOD row matches first. Only that row's chain is
    // tried, because the loop returns after it.
    if (!row.exts.empty() && std::find(row.exts.begin(), row.exts.end(), ext) == row.exts.end()) continue;
    unsigned tried = 0;
    std::exception_ptr lastError;
    // When the whole chain fails, the last engine's error says why nothing plays.
    if (!TryEngine(row.kind, "", tried, lastError) && lastError) std::rethrow_exception(lastError);
    return;
  }
  // No enabled engine row matched the extension; with Winamp enabled this cannot happen.
  throw EPlaySoundException(kNoEngine);
}

// Each engine is tried at most once per Open, so that a chain that reaches an
// engine through two failures does not try it twice.
bool TPlaySound::TryEngine(TEngineKind kind, const std::string& message, unsigned& tried,
                           std::exception_ptr& lastError) {
  // The engine is marked before any recursion, so that later fallbacks skip it.
  tried |= Bit(kind);
  // The message is non-empty only on a fallback: it is the previous engine's error text followed
  // by the engine tried next.
  if (!message.empty()) messages_.ShowMessage(message + "\r\nVersuche " + EngineKindName(kind));
  // If the player program cannot be started, the user is told and playback switches to internal
  // engines for good: playExtern_ stays false.
  if (playExtern_) {
    if (OpenExtern()) return true;
    messages_.ShowMessage(kCannotStartPlayer);
    playExtern_ = false;
    Close();
  }
  // An engine shared with the crossover is left alone, because the crossover still plays through
  // it.
  if (backend_ != nullptr && backend_ != crossoverBackend_) FreeBackend();
  backend_ = MakeEngine(kind);
  backend_->SetFileName(fileName_);
  try {
    backend_->Open();
    return true;
  } catch (...) {
    // The engine that failed goes whatever happens next.
    FreeBackend();
    const std::exception_ptr error = std::current_exception();
    const std::vector<TEngineKind> next = FallbackAfter(error);  // rethrows other classes
    lastError = error;
    std::string text;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    }
    // The chain recurses. For example: FMOD fails and Ondix is tried, Ondix fails and MCI and then
    // Winamp are tried. Back in FMOD's list, MCI and Winamp are already marked and are skipped.
    for (TEngineKind kind2 : next) {
      if (!UseEngineKind(kind2) || (tried & Bit(kind2)) != 0) continue;
      if (TryEngine(kind2, text, tried, lastError)) return true;
    }
    // Every fallback was disabled, already tried or failed, and lastError holds the last failure.
    return false;
  }
}

void TPlaySound::FreeBackend() {
  TPlaySoundContainer* engine = backend_;
  backend_ = nullptr;
  // backend_ is nulled before the delete. An engine that is also the crossover engine survives for
  // the crossover.
  if (engine != crossoverBackend_) delete engine;
}

void TPlaySound::FreeCrossoverBackend() {
  TPlaySoundContainer* engine = crossoverBackend_;
  crossoverBackend_ = nullptr;
  coFile_.clear();
  if (engine != backend_) delete engine;
}

bool TPlaySound::CrossoversAllowed() const {
  // CrossoverMode may send a message to the manager and wait up to a second for it, so the cheap
  // time test comes first.
  return crossoverTime_ >= static_cast<std::int32_t>(kMinCrossoverMs) && CrossoverMode() != TCrossover::coNone;
}

void TPlaySound::Close() {
  if (playExtern_) CloseExtern();
  gaplessFile_.clear();
  FreeBackend();
  FreeCrossoverBackend();
  pausedHere_ = false;
  // Nothing left to watch: a running main timer would count the next song
  // before it plays and end it early.
  StopMainTimer();
}

// ---- Forwarded queries

std::uint32_t TPlaySound::GetPosition() {
  if (playExtern_) return static_cast<std::uint32_t>(ExternSend(pmGetPosition));
  return backend_ != nullptr ? backend_->GetPosition() : 0;
}

void TPlaySound::SetPosition(std::uint32_t position) {
  if (playExtern_) ExternSend(pmSetPosition, position);
  else if (backend_ != nullptr) backend_->SetPosition(position);
}

std::uint32_t TPlaySound::GetLength() {
  if (playExtern_) return static_cast<std::uint32_t>(ExternSend(pmGetLength));
  return backend_ != nullptr ? backend_->GetLength() : 0;
}

TPSStatus TPlaySound::GetStatus() {
  if (playExtern_) {
    const std::int64_t status = ExternSend(pmGetStatus);
    // A status from the player program that falls outside the enum's range is read as psClosed.
    return status >= 0 && status <= static_cast<std::int64_t>(TPSStatus::psSeeking) ? static_cast<TPSStatus>(status)
                                                                                     : TPSStatus::psClosed;
  }
  return backend_ != nullptr ? backend_->GetStatus() : TPSStatus::psClosed;
}

// ---- Properties

void TPlaySound::SetFileName(const std::string& value) {
  // Only a new, non-empty name makes the song countable again. Reopening the same file keeps it
  // counted.
  if (value != fileName_ && !value.empty()) songCounted_ = false;
  // The gapless path is taken only when the engine accepts the queued song; otherwise the song is
  // reopened normally.
  if (!value.empty() && value == gaplessFile_ && backend_ != nullptr && backend_->TakeNext(value)) {
    // The queued song has taken over the output: it has started, nothing is reopened.
    gaplessFile_.clear();
    fileName_ = value;
    if (playList_.link != nullptr) playList_.link->RefreshVisual();
    Started();
    return;
  }
  fileName_ = value;
  // Close comes before Open so the old engines are gone first. An empty name only closes.
  Close();
  if (value.empty()) return;
  Open();
  if (autoPlay_) Play();
}

void TPlaySound::SetStatus(TPSStatus value) {
  switch (value) {
    case TPSStatus::psClosed: SetFileName(""); break;
    // Pause toggles; a player already paused stays paused.
    case TPSStatus::psPaused:
      // Pause toggles, so it is called only when the player is not already paused.
      if (GetStatus() != TPSStatus::psPaused) Pause();
      break;
    case TPSStatus::psPlaying: Play(); break;
    case TPSStatus::psStopped: Stop(false); break;
    case TPSStatus::psOpening:
    // Transient states cannot be set; they are ignored.
    case TPSStatus::psSeeking: break;
  }
}

bool TPlaySound::UseEngine(int index) const {
  // The index order (1 MCI, 2 plug-in) differs from the TEngineKind order used by UseEngineKind.
  switch (index) {
    case 0: return UseFMOD();
    case 1: return UseMCI();
    case 2: return UseOndix();
    case 3: return UseWinAmp();
    default: return false;
  }
}

void TPlaySound::SetUseEngine(int index, bool value) {
  switch (index) {
    case 0: SetUseFMOD(value); break;
    case 1: SetUseMCI(value); break;
    case 2: SetUseOndix(value); break;
    case 3: SetUseWinAmp(value); break;
    default: break;
  }
}

void TPlaySound::SetTimerInterval(std::uint32_t value) {
  timerInterval_ = value;
  // Before the main timer exists, the value is only stored.
  if (mainTimer_ != nullptr) mainTimer_->SetInterval(value);
}

TCrossover TPlaySound::CrossoverMode() const {
  // The player program's player asks its manager.
  if (feedback_ != nullptr)
    if (const std::optional<TCrossover> mode = feedback_->AskCrossoverMode()) return *mode;
  return visPlaySound_ != nullptr ? visPlaySound_->Crossover() : TCrossover::coAutoChange;
}

std::string TPlaySound::COFileName() const {
  // Through the player program, the crossover file is known only while the program's window
  // exists.
  if (playExtern_) return extern_ && extern_->PlayerWnd() != 0 ? extern_->CrossoverFile() : std::string();
  return crossoverBackend_ != nullptr ? coFile_ : std::string();
}

void TPlaySound::SetCOFileName(const std::string& value) {
  if (playExtern_) {
    SetCOFileNameExtern(value);
    return;
  }
  // The old crossover engine always goes. An empty name, or crossovers not being allowed, leaves
  // no crossover engine at all.
  FreeCrossoverBackend();
  if (value.empty() || !CrossoversAllowed()) return;
  TPlaySoundContainer* engine = MakeEngine(TEngineKind::ekFMOD);
  // Stored before Open, so that the catch below can free the engine; the error is then thrown on
  // to the caller.
  crossoverBackend_ = engine;
  engine->SetFileName(value);
  coFile_ = value;
  try {
    engine->Open();
  } catch (...) {
    FreeCrossoverBackend();
    throw;
  }
  // An engine without fades plays without fading.
  if (TEngineFades* fades = engine->Fades()) {
    fades->SetFadeTime(static_cast<std::uint32_t>(crossoverTime_));
    fades->StartFadeOut();
  }
  engine->Play();
}

// ---- Other operations

void TPlaySound::AddPlayCount(std::uint32_t count) {
  // Both the database and the playlist's current entry are needed; without them nothing is
  // counted.
  if (musicDatabase_ == nullptr || playList_.link == nullptr) return;
  musicDatabase_->AddPlayCount(playList_.link->CurrentEntry(), count);
}

void TPlaySound::WaitWhilePlaying(bool processMessages) {
  for (;;) {
    const TPSStatus status = GetStatus();
    // A paused player keeps the loop waiting; only psClosed or psStopped ends it.
    if (status == TPSStatus::psClosed || status == TPSStatus::psStopped) return;
    std::this_thread::sleep_for(kWaitStep);
    if (processMessages) runtime_.ProcessMessages();
  }
}

bool TPlaySound::TestEngine(const std::string& fileName, TEngineKind kind) {
  // Unlike CanPlayFile, this closes the current song first. The unique_ptr frees the test engine
  // even when Open throws.
  Close();
  if (!FileExists(fileName)) return false;
  std::unique_ptr<TPlaySoundContainer> engine(MakeEngine(kind));
  engine->SetFileName(fileName);
  engine->Open();
  return true;
}

bool TPlaySound::CanPlayFile(const std::string& path) {
  if (!FileExists(path)) return false;
  // Winamp is not tried. Only std::exception moves on to the next engine; a kind without a factory
  // throws out of the loop from MakeEngine.
  for (TEngineKind kind : {TEngineKind::ekFMOD, TEngineKind::ekOndix, TEngineKind::ekMCI}) {
    std::unique_ptr<TPlaySoundContainer> engine(MakeEngine(kind));
    engine->SetFileName(path);
    try {
      engine->Open();
      return true;
    } catch (const std::exception&) {
      // not this engine
    }
  }
  return false;
}

// ---- Links

template <class TLink>
void TPlaySound::LinkPeer(TPeerRef<TLink>& ref, TLink* value) {
  // Setting the same peer again does nothing; setting a different one unlinks the old peer first.
  if (value == ref.link) return;
  if (ref.link != nullptr) {
    RemoveFreeNotification(ref.component);
    ref.link->SetPlaySoundRef(nullptr);
  }
  ref = {};
  if (value == nullptr) return;
  ref.link = value;
  // The component is stored apart from the link, because Notification must match it after the
  // peer's derived part is gone.
  ref.component = &value->PeerComponent();
  // FreeNotification makes the peer's removal reach Notification, which then clears the reference.
  FreeNotification(ref.component);
  value->SetPlaySoundRef(this);
}

void TPlaySound::SetPlayList(TPlayListLink* value) { LinkPeer(playList_, value); }
void TPlaySound::SetDSPDraw(TPlaySoundPeer* value) { LinkPeer(dspDraw_, value); }
void TPlaySound::SetRemoteControl(TPlaySoundPeer* value) { LinkPeer(remoteControl_, value); }

void TPlaySound::SetMusicDatabase(TMusicDatabase* value) {
  if (value == musicDatabase_) return;
  if (musicDatabase_ != nullptr) {
    RemoveFreeNotification(musicDatabase_);
    musicDatabase_->SetOptionsClient(TOptionsSlot::osPlaySound, nullptr);
    if (musicDatabase_->PlaySound() == this) musicDatabase_->SetPlaySound(nullptr);
    if (musicDatabase_->PlayableTest() == this) musicDatabase_->SetPlayableTest(nullptr);
  }
  musicDatabase_ = value;
  if (value == nullptr) return;
  FreeNotification(value);
  // The database is linked in both roles, and this player's options are registered in its
  // settings.
  value->SetPlaySound(this);
  value->SetPlayableTest(this);
  value->SetOptionsClient(TOptionsSlot::osPlaySound, &options_);
}

void TPlaySound::Notification(TComponent* component, TOperation operation) {
  TPlaySoundContainer::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // A component being removed is already being destroyed, so the pointers are only cleared here,
  // never deleted.
  if (component == backend_) backend_ = nullptr;
  if (component == crossoverBackend_) {
    crossoverBackend_ = nullptr;
    coFile_.clear();
  }
  if (component == mainTimer_) mainTimer_ = nullptr;
  if (component == endTimer_) endTimer_ = nullptr;
  if (component == autoStopTimer_) autoStopTimer_ = nullptr;
  if (component == musicDatabase_) musicDatabase_ = nullptr;
  if (component == playList_.component) playList_ = {};
  if (component == dspDraw_.component) dspDraw_ = {};
  if (component == remoteControl_.component) remoteControl_ = {};
}
