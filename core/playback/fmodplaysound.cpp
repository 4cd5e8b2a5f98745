/*
 * Plays files through the sound library: tracker modules through the music calls, every other file
 * as a stream with optional ReplayGain. All engines share one process-wide initialisation;
 * Initialise redoes it only when the output settings differ and then bumps a generation counter.
 * Each engine records the generation it opened under, and every entry point first calls
 * DropStaleHandles so that handles freed by a later initialisation are forgotten. For gapless
 * playback PrepareNext links a second stream behind the playing one; once the library has moved
 * the channel over, GetStatus reports stopped and TakeNext adopts that stream as the current song.
 */
#include "core/playback/fmodplaysound.h"

#include <cmath>
#include <cstdio>

#include "core/playback/playsound.h"
#include "core/playback/replaygain.h"
#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"

namespace {

// Stream modes: loop off, 8 bits, mono (which decoded formats ignore), and the
// accurate length of MPEG streams.
constexpr unsigned kStreamMode = 0x29;
// Open tries this mode first; OpenStream falls back to kStreamMode for short streams.
constexpr unsigned kStreamModeAccurate = kStreamMode | FSOUND_MPEGACCURATE;
constexpr int kBufferMs = 100;
constexpr float kModulePanSeparation = 0.15f;

// A function-local static, so there is one state per process, created on first use.
TFMODState& State() {
  static TFMODState state;
  return state;
}

std::string ErrorText() { return FMOD_ErrorString(FSOUND_GetError()); }

}  // namespace

const TFMODState& FMODState() { return State(); }

// The settings are copied here, so later changes on the owner do not reach this engine; the fades
// drive SetVolume while they run and Stop when a fade out ends.
TFMODPlaySound::TFMODPlaySound(TPlaySound& owner)
    : TPlaySoundContainer(&owner),
      fades_(owner.Runtime(), [this](int percent) { SetVolume(percent); }, [this] { Stop(); }),
      outputType_(static_cast<int>(owner.FMODSoundOutputTypes())),
      mixRate_(owner.FMODMixRate()),
      softChannels_(owner.FMODSoftChannels()),
      bufferSize_(owner.FMODBufferSize()),
      replayGain_(owner.ReplayGain()) {
  // A negative crossover time becomes 0 before the unsigned cast; -1 would otherwise turn into
  // 4294967295 ms.
  fades_.SetFadeTime(static_cast<std::uint32_t>(owner.FMODCrossoverTime() < 0 ? 0 : owner.FMODCrossoverTime()));
}

TFMODPlaySound::~TFMODPlaySound() {
  BeginDestruction();
  Close();
}

// The library's text for its last error is appended to the message.
void TFMODPlaySound::Raise(const std::string& text) const { throw EFMODException(text + ErrorText()); }

void TFMODPlaySound::Initialise() {
  TFMODState& s = State();
  // Only these three settings are compared; the buffer size never differs because it is always
  // kBufferMs.
  if (s.initialized && s.outputType == outputType_ && s.mixRate == mixRate_ && s.softChannels == softChannels_) return;
  if (s.initialized) {
    // Closing the library frees the handles of every engine; the generation bump below lets them
    // notice.
    FSOUND_Close();
    s.initialized = false;
  }
  const float version = FSOUND_GetVersion();
  if (version < kFMODMinVersion) {
    char text[128];
    std::snprintf(text, sizeof text, "FMOD-DLL Version %3.2f ist zu alt (mind. Version %3.2f benötigt)",
                  static_cast<double>(version), static_cast<double>(kFMODMinVersion));
    throw EFMODException(text);
  }
  FSOUND_SetOutput(outputType_);
  FSOUND_SetDriver(0);
  FSOUND_SetMixer(FSOUND_MIXER_AUTODETECT);
  // The library's buffer is always 100 ms; FMODBufferSize is kept for the settings only.
  FSOUND_SetBufferSize(kBufferMs);
  // On failure initialized stays false, so the next Open tries again from scratch.
  if (!FSOUND_Init(mixRate_, softChannels_, FSOUND_INIT_GLOBALFOCUS)) Raise("Fehler beim Initialisieren von FMOD: ");
  s.initialized = true;
  ++s.generation;
  s.outputType = outputType_;
  s.mixRate = mixRate_;
  s.softChannels = softChannels_;
}

void TFMODPlaySound::DropStaleHandles() {
  if ((module_ == nullptr && stream_ == nullptr) || (State().initialized && State().generation == generation_)) return;
  module_ = nullptr;
  stream_ = nullptr;
  next_ = nullptr;
  nextFile_.clear();
  channel_ = -1;
}

void TFMODPlaySound::Open() {
  // The previous song is released while its handles are still valid, before Initialise may close
  // the library.
  Close();
  Initialise();
  generation_ = State().generation;
  stream_ = nullptr;
  channel_ = -1;
  // A file is a module only when the music loader accepts it; anything else is opened as a stream.
  module_ = FMUSIC_LoadSong(fileName_.c_str());
  if (module_ != nullptr) {
    FMUSIC_SetMasterVolume(module_, 255);
    const int type = FMUSIC_GetType(module_);
    if (type == FMUSIC_TYPE_MOD || type == FMUSIC_TYPE_S3M) FMUSIC_SetPanSeperation(module_, kModulePanSeparation);
    return;
  }
  stream_ = OpenStream(fileName_);
  if (stream_ == nullptr) Raise("Fehler beim Öffnen der Datei " + fileName_ + " in FMOD: ");
  ApplyReplayGain(stream_, fileName_);
}

FSOUND_STREAM* TFMODPlaySound::OpenStream(const std::string& fileName) {
  FSOUND_STREAM* stream = FSOUND_Stream_OpenFile(fileName.c_str(), kStreamModeAccurate, 0);
  // Example: a stream of 20000 ms is closed and reopened without the accurate scan, one of 30000
  // ms is kept.
  if (stream != nullptr && FSOUND_Stream_GetLengthMs(stream) < kFMODAccurateMinMs) {
    FSOUND_Stream_Close(stream);
    stream = FSOUND_Stream_OpenFile(fileName.c_str(), kStreamMode, 0);
  }
  return stream;
}

void TFMODPlaySound::ApplyReplayGain(FSOUND_STREAM* stream, const std::string& fileName) {
  if (replayGain_ == TReplayGainMode::rgOff) return;
  // Tag values win; the stream's own values are read only when the tags give neither a track nor
  // an album gain.
  TReplayGainValues values = ReadTagReplayGain(fileName);
  if (!values.track && !values.album) {
    const fmodx::TReplayGain own = fmodx::StreamReplayGain(stream);
    values = {own.track, own.album};
  }
  if (const std::optional<double> db = ChooseReplayGain(replayGain_, values))
    fmodx::StreamSetGain(stream, ReplayGainFactor(*db));
}

bool TFMODPlaySound::PrepareNext(const std::string& fileName) {
  DropStaleHandles();
  // Any earlier queue is dropped first, so at most one song is ever queued.
  DropNext();
  // Only a playing stream hands over; modules and songs in a fade do not.
  if (stream_ == nullptr || GetStatus() != TPSStatus::psPlaying || fades_.FadingOut() || fades_.FadingIn())
    return false;
  // Another module or stream kind could not continue in the same channel.
  if (FMUSIC_MODULE* module = FMUSIC_LoadSong(fileName.c_str())) {
    // The module was loaded only as a test and is freed at once.
    FMUSIC_FreeSong(module);
    return false;
  }
  FSOUND_STREAM* next = OpenStream(fileName);
  if (next == nullptr) return false;
  ApplyReplayGain(next, fileName);
  if (!fmodx::StreamSetNext(stream_, next)) {
    // When the link fails the opened stream is closed again and nothing is queued.
    FSOUND_Stream_Close(next);
    return false;
  }
  next_ = next;
  nextFile_ = fileName;
  return true;
}

bool TFMODPlaySound::HandedOver() {
  // The queued stream holds a channel while the current one has none.
  return next_ != nullptr && stream_ != nullptr && fmodx::StreamChannel(next_) >= 0 &&
         fmodx::StreamChannel(stream_) == -1;
}

bool TFMODPlaySound::TakeNext(const std::string& fileName) {
  DropStaleHandles();
  if (fileName != nextFile_ || !HandedOver()) return false;
  FSOUND_Stream_Close(stream_);  // no longer on a channel: the queued song plays on
  stream_ = next_;
  // channel_ follows the new stream so that volume, pause and status act on it.
  channel_ = fmodx::StreamChannel(next_);
  next_ = nullptr;
  nextFile_.clear();
  fileName_ = fileName;
  fades_.Cancel();
  return true;
}

void TFMODPlaySound::DropNext() {
  DropStaleHandles();
  if (next_ != nullptr) {
    // The link is removed first, so the playing stream never hands over to a closed stream.
    if (stream_ != nullptr) fmodx::StreamSetNext(stream_, nullptr);
    FSOUND_Stream_Close(next_);  // stops its channel when it had taken over
  }
  next_ = nullptr;
  nextFile_.clear();
}

void TFMODPlaySound::Close() {
  DropStaleHandles();
  DropNext();
  if (module_ != nullptr) FMUSIC_FreeSong(module_);
  if (stream_ != nullptr) {
    FSOUND_Stream_Stop(stream_);
    FSOUND_Stream_Close(stream_);
  }
  module_ = nullptr;
  stream_ = nullptr;
  channel_ = -1;
}

void TFMODPlaySound::Play() {
  DropStaleHandles();
  const std::string failed = "Fehler beim Abspielen von " + fileName_ + " in FMOD: ";
  switch (GetStatus()) {
    case TPSStatus::psPaused:
      // Paused resumes, playing only cuts a running fade short, stopped starts the song from the
      // beginning.
      if (module_ != nullptr ? !FMUSIC_SetPaused(module_, 0) : !FSOUND_SetPaused(channel_, 0)) Raise(failed);
      break;
    case TPSStatus::psPlaying:
      fades_.CutShort();
      break;
    case TPSStatus::psStopped:
      if (module_ != nullptr) {
        channel_ = -1;
        if (!FMUSIC_PlaySong(module_)) Raise(failed);
        FMUSIC_SetMasterVolume(module_, 256);
        if (fades_.FadingIn()) SetVolume(0);
      } else {
        // The stream starts paused (last argument 1) so pan and volume are set before anything is
        // heard, and is unpaused afterwards.
        channel_ = FSOUND_Stream_PlayEx(FSOUND_FREE, stream_, nullptr, 1);
        if (channel_ < 0) {
          // The failed result is reset to -1 so that later calls treat the stream as having no
          // channel.
          channel_ = -1;
          Raise(failed);
        }
        FSOUND_SetPan(channel_, FSOUND_STEREOPAN);
        FSOUND_SetVolume(channel_, 255);
        // A song that fades in starts silent, not loud until the first fade step.
        if (fades_.FadingIn()) SetVolume(0);
        if (!FSOUND_SetPaused(channel_, 0)) Raise(failed);
      }
      break;
    default:
      break;
  }
}

void TFMODPlaySound::Pause() {
  DropStaleHandles();
  const std::string failed = "Fehler beim Pausieren/Fortsetzen von " + fileName_ + " in FMOD: ";
  const TPSStatus status = GetStatus();
  if (status != TPSStatus::psPlaying && status != TPSStatus::psPaused) return;
  // Toggles: a playing song is paused (1), a paused one resumed (0); other states are left alone.
  const signed char pause = status == TPSStatus::psPlaying ? 1 : 0;
  if (module_ != nullptr ? !FMUSIC_SetPaused(module_, pause) : !FSOUND_SetPaused(channel_, pause)) Raise(failed);
}

void TFMODPlaySound::Stop() {
  DropStaleHandles();
  DropNext();
  if (module_ != nullptr) FMUSIC_StopSong(module_);
  if (stream_ != nullptr) FSOUND_Stream_Stop(stream_);
  channel_ = -1;
  // Stop is also the end of a fade out, so the fades are cancelled here as well.
  fades_.Cancel();
}

TPSStatus TFMODPlaySound::GetStatus() {
  DropStaleHandles();
  if (module_ != nullptr) {
    if (!FMUSIC_IsPlaying(module_)) return TPSStatus::psStopped;
    return FMUSIC_GetPaused(module_) ? TPSStatus::psPaused : TPSStatus::psPlaying;
  }
  if (stream_ == nullptr) return TPSStatus::psClosed;
  // The song has ended once the queued one is heard.
  if (HandedOver()) return FSOUND_Stream_GetTime(next_) > 0 ? TPSStatus::psStopped : TPSStatus::psPlaying;
  // A stream without a channel, or whose channel has finished, counts as stopped.
  if (channel_ == -1 || !FSOUND_IsPlaying(channel_)) return TPSStatus::psStopped;
  return FSOUND_GetPaused(channel_) ? TPSStatus::psPaused : TPSStatus::psPlaying;
}

int TFMODPlaySound::ModuleRowsMs() const {
  const int rows = FMUSIC_GetPatternLength(module_, 0);
  // Example: a first pattern of 64 rows gives 64 × 144 = 9216 ms.
  return rows > 0 ? rows * static_cast<int>(kFMODRowMs) : 0;
}

std::uint32_t TFMODPlaySound::GetPosition() {
  DropStaleHandles();
  if (module_ != nullptr) {
    const int order = FMUSIC_GetOrder(module_), row = FMUSIC_GetRow(module_);
    const int rows = FMUSIC_GetPatternLength(module_, 0);
    if (order < 0 || row < 0 || rows <= 0) return 0;
    // Example: order 2, row 10, 64 rows: (2 × 64 + 10) × 144 = 19872 ms.
    return static_cast<std::uint32_t>((order * rows + row) * static_cast<int>(kFMODRowMs));
  }
  if (stream_ != nullptr) return static_cast<std::uint32_t>(FSOUND_Stream_GetTime(stream_));
  return 0;
}

void TFMODPlaySound::SetPosition(std::uint32_t position) {
  DropStaleHandles();
  if (module_ != nullptr) {
    // A module without a first pattern cannot be positioned; nothing happens.
    if (const int patternMs = ModuleRowsMs(); patternMs > 0)
      FMUSIC_SetOrder(module_, static_cast<int>(position / static_cast<std::uint32_t>(patternMs)));
    return;
  }
  // Positions above INT32_MAX are clamped before the cast to int.
  if (stream_ != nullptr) FSOUND_Stream_SetTime(stream_, static_cast<int>(std::min<std::uint32_t>(position, INT32_MAX)));
}

std::uint32_t TFMODPlaySound::GetLength() {
  DropStaleHandles();
  if (module_ != nullptr) {
    const int orders = FMUSIC_GetNumOrders(module_);
    // Example: 40 orders × 9216 ms = 368640 ms.
    return orders > 0 ? static_cast<std::uint32_t>(orders) * static_cast<std::uint32_t>(ModuleRowsMs()) : 0;
  }
  if (stream_ != nullptr) return static_cast<std::uint32_t>(FSOUND_Stream_GetLengthMs(stream_));
  return 0;
}

void TFMODPlaySound::SetVolume(int percent) {
  DropStaleHandles();
  // Example: 50 % gives lround(128.0) = 128 for a module and lround(127.5) = 128 for a stream; a
  // stream without a channel is left unchanged.
  percent = std::clamp(percent, 0, 100);
  if (module_ != nullptr) {
    FMUSIC_SetMasterVolume(module_, static_cast<int>(std::lround(percent * 2.56)));
  } else if (stream_ != nullptr && channel_ != -1) {
    FSOUND_SetVolume(channel_, static_cast<int>(std::lround(percent * 2.55)));
  }
}
