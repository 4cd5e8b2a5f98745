#pragma once
// TFMODPlaySound: the first-choice engine, over the FMOD sound library. This
// build has no FMOD library, so Open raises EFMODException exactly as on a
// machine without it, and the player falls back to the next engine. The
// engine's settings and its volume fades are in place for the library.

#include <cstdint>
#include <stdexcept>

#include "core/playback/enginefades.h"
#include "core/playback/playsoundcontainer.h"

class TPlaySound;

class EFMODException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFMODNotAvailable =
    "Fehler beim Initialisieren von FMOD: Die FMOD-Bibliothek ist auf diesem System nicht verfügbar.";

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
  std::uint32_t GetPosition() override { return 0; }
  void SetPosition(std::uint32_t) override {}
  std::uint32_t GetLength() override { return 0; }
  TPSStatus GetStatus() override { return TPSStatus::psClosed; }
  TEngineFades* Fades() override { return &fades_; }
  std::optional<TEngineKind> Kind() const override { return TEngineKind::ekFMOD; }

  int OutputType() const { return outputType_; }
  int MixRate() const { return mixRate_; }
  int SoftChannels() const { return softChannels_; }
  int BufferSize() const { return bufferSize_; }

private:
  TEngineFades fades_;
  int outputType_;
  int mixRate_;
  int softChannels_;
  int bufferSize_;
};
