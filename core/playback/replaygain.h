#pragma once
// ReplayGain: a file's loudness correction in dB, from the ID3v2 user texts
// "replaygain_track_gain"/"replaygain_album_gain" or, without them, from the
// values of the stream's own header (the LAME tag).

#include <optional>
#include <string>

#include "core/playback/playsoundtypes.h"

struct TReplayGainValues {
  std::optional<double> track, album;  // dB
};

// The ID3v2 values of a file; none when it has no tag or no such texts.
TReplayGainValues ReadTagReplayGain(const std::string& fileName);

// The correction the mode asks for: album mode takes the track value where a
// file has no album value and the other way round. None for rgOff.
std::optional<double> ChooseReplayGain(TReplayGainMode mode, const TReplayGainValues& values);

// dB to a linear factor, bounded to what the mixer accepts.
float ReplayGainFactor(double db);
