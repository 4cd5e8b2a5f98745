#pragma once
// The frame count of a variable bit-rate header in the first frame of a Layer
// III stream: the Xing header (LAME writes it as "Xing" for VBR and "Info" for
// CBR) or the Fraunhofer VBRI header. Such a frame carries no audio; the count
// is that of the audio frames after it.

#include <cstdint>
#include <optional>
#include <span>

#include "codec/mpeg/frame_header.h"

// The smallest frame of any acceptable header: Layer III, MPEG-2.5 at 8 kbit/s
// and 12000 Hz is 24 bytes. A count beyond input size / this is not believed.
inline constexpr std::uint64_t kMinFrameBytes = 24;

struct TVbrHeader {
  std::uint32_t Frames = 0;  // audio frames after the header frame
  std::uint32_t Bytes = 0;   // bytes of the stream as the header states, 0 when absent
};

// Reads the header from the whole first frame (`frame` begins with the four
// header bytes). Nothing when the frame holds none, the count is 0 or the count
// cannot fit into `inputSize` bytes.
std::optional<TVbrHeader> ReadVbrHeader(std::span<const std::uint8_t> frame,
                                        const TFrameHeader& header, std::int64_t inputSize);
