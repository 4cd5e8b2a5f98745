/*
 * Loads and stores the player's settings through TRWReg. Reading passes each current property as
 * the default, so a missing value changes nothing, and it ignores enum values out of range.
 * Writing stores every property, the crossover mode only when a visual player is attached.
 * TOptions forwards both to these functions for the player that owns it.
 */
#include "core/playback/playsoundsettings.h"

#include "core/playback/playsound.h"

void ReadPlaySoundOptions(const TRWReg& reg, TPlaySound& ps) {
  for (int i = 0; i < 4; ++i) ps.SetUseEngine(i, reg.R2(kRegEngineFlags[i], ps.UseEngine(i)));
  ps.SetAutoPlay(reg.R2(kRegPSAutoPlay, ps.AutoPlay()));
  // A main timer without a period would never see a song end.
  if (const std::int32_t v = reg.R2(kRegPSTimerInterval, std::int32_t{0}); v > 0)
    ps.SetTimerInterval(static_cast<std::uint32_t>(v));
  ps.SetFMODCrossoverTime(reg.R2(kRegCrossoverTime, ps.FMODCrossoverTime()));
  // The default of -1 marks a missing value; only 0 up to kFSoundOutputTypeCount - 1 is cast to
  // the enum, any other stored number leaves the output type unchanged.
  if (const std::int32_t v = reg.R2(kRegFMODSoundOutput, std::int32_t{-1}); v >= 0 && v < kFSoundOutputTypeCount)
    ps.SetFMODSoundOutputTypes(static_cast<TFSoundOutputTypes>(v));
  ps.SetFMODMixRate(reg.R2(kRegFMODMixRate, ps.FMODMixRate()));
  ps.SetFMODSoftChannels(reg.R2(kRegFMODSoftChannels, ps.FMODSoftChannels()));
  ps.SetFMODBufferSize(reg.R2(kRegFMODBufferSize, ps.FMODBufferSize()));
  // Only 0 to 2 (off, track, album) are accepted; a stored 3 is ignored like a missing value.
  if (const std::int32_t v = reg.R2(kRegReplayGain, std::int32_t{-1}); v >= 0 && v <= 2)
    ps.SetReplayGain(static_cast<TReplayGainMode>(v));
  ps.SetWinAmpClassName(reg.R2(kRegWinAmpClassName, ps.WinAmpClassName()));
  ps.SetWinAmpFile(reg.R2(kRegWinAmpFileName, ps.WinAmpFile()));
  ps.SetOndixBufferCount(reg.R2(kRegOndixBufferCount, ps.OndixBufferCount()));
  ps.SetOndixBufferSize(reg.R2(kRegOndixBufferSize, ps.OndixBufferSize()));
  // The crossover mode lives on the visual player, so without one attached it is not read.
  if (TVisPlaySoundLink* vis = ps.VisPlaySound()) {
    if (const std::int32_t v = reg.R2(kRegCrossover, std::int32_t{-1}); v >= 0 && v <= 3)
      vis->SetCrossover(static_cast<TCrossover>(v));
  }
}

void WritePlaySoundOptions(TRWReg& reg, TPlaySound& ps) {
  // The catch ends the update before it rethrows, so a failed write never leaves the update open.
  reg.BeginUpdate();
  try {
    for (int i = 0; i < 4; ++i) reg.W(kRegEngineFlags[i], ps.UseEngine(i));
    reg.W(kRegPSAutoPlay, ps.AutoPlay());
    // Stored signed; reading accepts it back only when it is positive.
    reg.W(kRegPSTimerInterval, static_cast<std::int32_t>(ps.TimerInterval()));
    reg.W(kRegCrossoverTime, ps.FMODCrossoverTime());
    reg.W(kRegFMODSoundOutput, static_cast<std::int32_t>(ps.FMODSoundOutputTypes()));
    reg.W(kRegFMODMixRate, ps.FMODMixRate());
    reg.W(kRegFMODSoftChannels, ps.FMODSoftChannels());
    reg.W(kRegFMODBufferSize, ps.FMODBufferSize());
    reg.W(kRegReplayGain, static_cast<std::int32_t>(ps.ReplayGain()));
    reg.W(kRegWinAmpClassName, ps.WinAmpClassName());
    reg.W(kRegWinAmpFileName, ps.WinAmpFile());
    reg.W(kRegOndixBufferCount, ps.OndixBufferCount());
    reg.W(kRegOndixBufferSize, ps.OndixBufferSize());
    if (TVisPlaySoundLink* vis = ps.VisPlaySound())
      reg.W(kRegCrossover, static_cast<std::int32_t>(vis->Crossover()));
  } catch (...) {
    reg.EndUpdate();
    throw;
  }
  reg.EndUpdate();
}

// Both pass the owning player to the free functions.
void TPlaySound::TOptions::ReadOptionsFromReg(TRWReg& reg) { ReadPlaySoundOptions(reg, owner_); }

void TPlaySound::TOptions::WriteOptionsToReg(TRWReg& reg) { WritePlaySoundOptions(reg, owner_); }
