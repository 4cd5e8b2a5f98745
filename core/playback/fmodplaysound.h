#pragma once
// TFMODPlaySound: the first-choice engine, over the sound library. Tracker
// modules play through the music calls, every other file as a stream. It owns
// the volume fades on which crossovers and fading stops rest.
//
// The library is initialised once per process and stays so until an engine
// with other output settings opens a file (which stops every other sound of
// the process). All calls come from the main thread.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/playback/enginefades.h"
#include "core/playback/playsoundcontainer.h"

class TPlaySound;
struct FSOUND_STREAM;
struct FMUSIC_MODULE;

class EFMODException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The oldest library version the engine works with.
inline constexpr float kFMODMinVersion = 3.50f;
// Streams shorter than this are opened again without the accurate-length scan.
inline constexpr int kFMODAccurateMinMs = 30000;
// A module row counts this long, every pattern as long as the first one.
inline constexpr std::uint32_t kFMODRowMs = 144;

// The process-wide initialisation, shared by every engine (the spectrum display reads it).
struct TFMODState {
  bool initialized = false;
  int outputType = 2;
  int mixRate = 44100;
  int softChannels = 32;
  // Counts initialisations: handles of an earlier one are gone with it.
  std::uint64_t generation = 0;
};
const TFMODState& FMODState();
inline bool FMODInitialized() { return FMODState().initialized; }

class TFMODPlaySound : public TPlaySoundContainer {
public:
  // Copies the owner's FMOD settings and crossover time.
  explicit TFMODPlaySound(TPlaySound& owner);
  ~TFMODPlaySound() override;

  void Open() override;
  void Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override;
  TPSStatus GetStatus() override;
  TEngineFades* Fades() override { return &fades_; }
  bool PrepareNext(const std::string& fileName) override;
  bool TakeNext(const std::string& fileName) override;
  void DropNext() override;
  std::optional<TEngineKind> Kind() const override { return TEngineKind::ekFMOD; }

  // 0..100 % (clamped); modules on 0..256, stream channels on 0..255.
  void SetVolume(int percent);

  int OutputType() const { return outputType_; }
  int MixRate() const { return mixRate_; }
  int SoftChannels() const { return softChannels_; }
  int BufferSize() const { return bufferSize_; }
  bool IsModule() const { return module_ != nullptr; }
  FSOUND_STREAM* Stream() const { return stream_; }
  FSOUND_STREAM* NextStream() const { return next_; }
  int Channel() const { return channel_; }

private:
  [[noreturn]] void Raise(const std::string& text) const;
  // Forgets handles that a re-initialisation by another engine has freed, so
  // that they are never passed on (their memory may hold a new sound by now).
  void DropStaleHandles();
  void Initialise();
  int ModuleRowsMs() const;  // rows of the first pattern times the row time; 0 when unknown
  // Corrects the stream's loudness as the player's ReplayGain setting asks.
  void ApplyReplayGain(FSOUND_STREAM* stream, const std::string& fileName);
  // The stream of `fileName` (accurate length for long ones), or null.
  FSOUND_STREAM* OpenStream(const std::string& fileName);
  // The queued song has the channel: the engine's own song has ended.
  bool HandedOver();

  TEngineFades fades_;
  FMUSIC_MODULE* module_ = nullptr;
  FSOUND_STREAM* stream_ = nullptr;
  FSOUND_STREAM* next_ = nullptr;  // queued behind stream_
  std::string nextFile_;
  int channel_ = -1;
  std::uint64_t generation_ = 0;
  int outputType_;
  int mixRate_;
  int softChannels_;
  int bufferSize_;
  TReplayGainMode replayGain_;
};
