#pragma once
// The player's values in the settings key, read and written by the database's
// settings loader and saver for its attached player. A missing value leaves
// the property as it is; a value out of its range counts as missing.

#include "toolsapi/rwreg.h"

class TPlaySound;

inline constexpr const char* kRegUseFMOD = "UseFMOD";
inline constexpr const char* kRegUseMCI = "UseMCI";
inline constexpr const char* kRegUseOndix = "UseOndix";
inline constexpr const char* kRegUseWinAmp = "UseWinamp";
inline constexpr const char* kRegPSAutoPlay = "PSAutoPlay";
inline constexpr const char* kRegPSTimerInterval = "PSTimerInterval";
inline constexpr const char* kRegCrossoverTime = "CrossoverTime";
inline constexpr const char* kRegFMODSoundOutput = "FMODSoundOutput";
inline constexpr const char* kRegFMODMixRate = "FMODMixRate";
inline constexpr const char* kRegFMODSoftChannels = "FMODSoftChannels";
inline constexpr const char* kRegFMODBufferSize = "FMODBufferSize";
// 0 off, 1 track, 2 album.
inline constexpr const char* kRegReplayGain = "ReplayGain";
inline constexpr const char* kRegWinAmpClassName = "WinAmpClassName";
inline constexpr const char* kRegWinAmpFileName = "WinAmpFileName";
inline constexpr const char* kRegOndixBufferCount = "OndixBufferCount";
inline constexpr const char* kRegOndixBufferSize = "OndixBufferSize";
// The crossover mode of the attached visual player (read and written only with one).
inline constexpr const char* kRegCrossover = "Crossover";

// The engine flags in the order of the indexed engine setter (0 FMOD, 1 MCI, 2 plug-in, 3 Winamp).
inline constexpr const char* kRegEngineFlags[4] = {kRegUseFMOD, kRegUseMCI, kRegUseOndix, kRegUseWinAmp};

void ReadPlaySoundOptions(const TRWReg& reg, TPlaySound& playSound);
// Throws ERWRegException when the key cannot be written.
void WritePlaySoundOptions(TRWReg& reg, TPlaySound& playSound);
