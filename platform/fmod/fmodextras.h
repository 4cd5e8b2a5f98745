#pragma once
// Calls of our sound library beyond the 3.x interface: joining streams without
// a gap, a stream's ReplayGain values, and the seams tests use (a recording
// output mixed on the caller's thread, the reported version).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/fmod/fmod.h"

namespace fmodx {

// When `stream` ends on its channel, `next` continues on the same channel in
// the same mix block, without a gap; `next` then owns the channel (its
// FSOUND_Stream_GetTime runs) and `stream` has stopped. Null clears it.
signed char StreamSetNext(FSOUND_STREAM* stream, FSOUND_STREAM* next);
// The channel a stream plays on, or -1.
int StreamChannel(FSOUND_STREAM* stream);
// A linear factor applied on top of the channel volume (ReplayGain); 1 = none.
signed char StreamSetGain(FSOUND_STREAM* stream, float gain);

struct TReplayGain {
  std::optional<double> track, album;  // dB
};
// The ReplayGain values the stream's own header carries (the LAME tag).
TReplayGain StreamReplayGain(FSOUND_STREAM* stream);

// The version FSOUND_GetVersion reports; 0 restores the library's own.
void SetReportedVersion(float version);

// With the recording output on, FSOUND_Init opens no device and starts no
// mixer thread: Record mixes `frames` frames (whole mix blocks, rounded up) on
// the caller's thread and returns them as 16-bit stereo. Positions count what
// was recorded.
void SetRecordingOutput(bool on);
std::vector<std::int16_t> Record(std::size_t frames);

}  // namespace fmodx
