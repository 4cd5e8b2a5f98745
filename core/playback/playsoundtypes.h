#pragma once
// Enumerations, event signatures and the general exception of the player.

#include <cstdint>
#include <functional>

#include "platform/multicast.h"
#include <stdexcept>

class TComponent;

enum class TPSStatus : std::uint8_t { psClosed, psPaused, psPlaying, psStopped, psOpening, psSeeking };

// When the player cross-fades into the next song.
enum class TCrossover : std::uint8_t {
  coNone,        // never
  coAutoChange,  // when a song ends and the next follows by itself
  coAllChanges,  // also when the user steps to the next or previous song
  coAlways       // also fades out on Stop
};

// FMOD's output numbering.
enum class TFSoundOutputTypes : std::uint8_t {
  FSOUND_OUTPUT_NOSOUND, FSOUND_OUTPUT_WINMM, FSOUND_OUTPUT_DSOUND, FSOUND_OUTPUT_A3D,
  FSOUND_OUTPUT_OSS, FSOUND_OUTPUT_ESD, FSOUND_OUTPUT_ALSA, FSOUND_OUTPUT_XBOX
};
inline constexpr int kFSoundOutputTypeCount = 8;

// Loudness correction by a file's ReplayGain values (FMOD engine streams).
enum class TReplayGainMode : std::uint8_t { rgOff, rgTrack, rgAlbum };

// The engines in their order of preference. (The indexed engine setter of
// TPlaySound numbers them differently: 0 FMOD, 1 MCI, 2 plug-in, 3 Winamp.)
enum class TEngineKind : std::uint8_t { ekFMOD, ekOndix, ekMCI, ekWinAmp };
inline constexpr int kEngineKindCount = 4;

// "FMOD", "Ondix", "MCI", "WinAmp": the names of the "Versuche ..." lines.
inline const char* EngineKindName(TEngineKind kind) {
  constexpr const char* kNames[kEngineKindCount] = {"FMOD", "Ondix", "MCI", "WinAmp"};
  return kNames[static_cast<int>(kind)];
}

using TPlayNotifyEvent = TMulticast<void(TComponent* Sender)>;
using TPlayingEvent = TMulticast<void(TComponent* Sender, std::uint32_t Position)>;

// Failures of the player itself (no engine enabled, ...). Engines raise their
// own classes, which decide the fallback.
class EPlaySoundException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
