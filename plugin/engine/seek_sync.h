#pragma once
// Finding a frame near a byte offset for a seek: the first header at or after
// the offset that matches the stream's first frame (version, layer, sample
// rate) and is followed by another such header, so that a sync pattern inside
// the audio data is not taken for a frame.

#include <cstdint>
#include <optional>

#include "codec/mpeg/frame_header.h"
#include "codec/mpeg/mpeg_input.h"

// Bytes looked at behind the offset: four of the largest frames.
inline constexpr std::size_t kSeekWindowBytes = 4 * (kMaxFrameBody + 4) + 4;

// The byte position of the frame, or nothing when the window holds none. Moves
// the input; the caller positions it afterwards. Throws EMpegDecoderException
// on a read error.
std::optional<std::uint64_t> FindFrameNear(TMpegInput& input, std::uint64_t offset,
                                           const TFrameHeader& first);
