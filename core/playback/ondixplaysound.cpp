/*
 * Plays files through a set of plug-ins: one player per entry of kOndixPlugIns, all held by one
 * manager. Open initialises each plug-in once, picks the player claiming the file's type and
 * prepares its stream; the other operations map the player's mode onto the engine's status. Stop
 * does not close the file but pauses and rewinds, so a song paused near its start counts as
 * stopped. Most plug-in calls run through Quietly, and only the mode read afterwards tells what
 * happened.
 */
#include "core/playback/ondixplaysound.h"

#include "core/playback/playsound.h"

namespace {

constexpr int kInputFile = 0;     // input mode: a file named by SetInputName
constexpr int kOutputDevice = 0;  // output mode: the audio device

// Runs a call to the plug-in package whose failure the engine ignores: the
// player's state tells what happened.
template <class TFn>
void Quietly(TFn&& fn) {
  try {
    fn();
  } catch (const std::exception&) {
  }
}

}  // namespace

TOndixPlaySound::TOndixPlaySound(TPlaySound& owner)
    : TPlaySoundContainer(&owner),
      runtime_(owner.Runtime()),
      bufferCount_(owner.OndixBufferCount()),
      bufferSize_(owner.OndixBufferSize()),
      playerMan_(new TOxPlayerMan(this)) {
  for (const TOndixPlugIn& plugIn : kOndixPlugIns) {
    // Each player gets a buffer size divided by its plug-in's bufferSizeDivisor.
    TOxPlayer& p = playerMan_->AddPlayer();
    p.SetInputMode(kInputFile);
    p.SetOutputMode(kOutputDevice);
    p.SetPlugInFile(plugIn.file);
    p.SetBuffersCount(bufferCount_);
    p.SetBufferSize(bufferSize_ / plugIn.bufferSizeDivisor);
  }
}

TOndixPlaySound::~TOndixPlaySound() {
  BeginDestruction();
  Close();
  // The players and plug-ins go with the manager.
  delete playerMan_;
  playerMan_ = nullptr;
}

int TOndixPlaySound::Mode() {
  if (player_ == nullptr || !player_->ModuleAssigned()) return OX_MODE_CLOSED;
  const int mode = player_->GetPlayerMode();
  // A negative mode from the plug-in counts as closed.
  return mode < 0 ? OX_MODE_CLOSED : mode;
}

std::string TOndixPlaySound::DisplayName() const {
  std::string name = EngineKindName(TEngineKind::ekOndix);
  if (player_ != nullptr) name += " (" + player_->PlugInFile() + ")";
  return name;
}

void TOndixPlaySound::Open() {
  for (std::size_t i = 0; i < kOndixPlugIns.size(); ++i) {
    // initTried_ keeps each plug-in from being initialised more than once per engine, even after a
    // failed Init.
    if (initTried_[i]) continue;
    initTried_[i] = true;
    // A plug-in that is not installed claims no file type.
    Quietly([&] { playerMan_->Players(i).Init(); });
  }
  player_ = playerMan_->WhoseType(fileName_);
  if (player_ == nullptr)
    throw TOxSException("Kann keine zur Datei " + fileName_ + " passende Ondix-Sound-DLL finden.");
  // The chosen player may still hold an earlier file; it is closed before the new one is opened.
  if (Mode() != OX_MODE_CLOSED) player_->Close();
  player_->SetInputName(fileName_);
  player_->Open();
  player_->InitStream();
}

void TOndixPlaySound::Close() {
  if (Mode() != OX_MODE_CLOSED) Quietly([&] { player_->Close(); });
}

void TOndixPlaySound::Play() {
  const int mode = Mode();
  if (mode == OX_MODE_PAUSED) {
    Quietly([&] { player_->Resume(); });
  } else if (mode == OX_MODE_READY) {
    Quietly([&] { player_->Play(); });
  } else if (mode == OX_MODE_OPENED || mode == OX_MODE_FINISHED) {
    // A song that has ended starts again: the plug-in plays only a prepared stream.
    Quietly([&] {
      player_->InitStream();
      player_->Play();
    });
  }
}

void TOndixPlaySound::Stop() {
  const int mode = Mode();
  if (mode == OX_MODE_PAUSED) {
    // The song is only rewound; GetStatus then reports stopped because the position is below
    // kPausedMinPositionMs.
    Quietly([&] { player_->SetPosition(0); });
  } else if (mode == OX_MODE_PLAYING) {
    Quietly([&] {
      player_->Pause();
      player_->SetPosition(0);
    });
  }
}

void TOndixPlaySound::Pause() {
  const int mode = Mode();
  if (mode == OX_MODE_PAUSED) {
    Quietly([&] { player_->Resume(); });
  } else if (mode == OX_MODE_PLAYING) {
    Quietly([&] { player_->Pause(); });
  }
}

std::uint32_t TOndixPlaySound::GetPosition() {
  const int mode = Mode();
  if (mode != OX_MODE_PLAYING && mode != OX_MODE_PAUSED) return 0;
  int pos = 0;
  Quietly([&] { pos = player_->GetPosition(); });
  return pos < 0 ? 0 : static_cast<std::uint32_t>(pos);
}

void TOndixPlaySound::SetPosition(std::uint32_t position) {
  const std::uint64_t now = runtime_.TickCount();
  // A first seek always runs; later ones only after kSeekThrottleMs without any call, because even
  // a dropped call moves lastSeekTick_ forward. Calls arriving faster than that are all dropped.
  const bool due = !seekRequested_ || now - lastSeekTick_ > kSeekThrottleMs;
  lastSeekTick_ = now;
  seekRequested_ = true;
  if (!due) return;
  const int mode = Mode();
  if (mode != OX_MODE_FINISHED && mode != OX_MODE_PLAYING && mode != OX_MODE_PAUSED) return;
  // Positions above the largest int are clamped before the cast.
  const int ms = position > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(position);
  Quietly([&] { player_->SetPosition(ms); });
}

std::uint32_t TOndixPlaySound::GetLength() {
  const int mode = Mode();
  if (mode != OX_MODE_FINISHED && mode != OX_MODE_PLAYING && mode != OX_MODE_PAUSED) return 0;
  int size = 0;
  Quietly([&] { size = player_->GetSize(); });
  return size < 0 ? 0 : static_cast<std::uint32_t>(size);
}

TPSStatus TOndixPlaySound::GetStatus() {
  switch (Mode()) {
    case OX_MODE_OPENED: case OX_MODE_READY: case OX_MODE_FINISHED: return TPSStatus::psStopped;
    case OX_MODE_PLAYING: return TPSStatus::psPlaying;
    case OX_MODE_PAUSED:
      // A pause below kPausedMinPositionMs is how Stop leaves the player, so it is reported as
      // stopped.
      return GetPosition() >= kPausedMinPositionMs ? TPSStatus::psPaused : TPSStatus::psStopped;
    default: return TPSStatus::psClosed;
  }
}
