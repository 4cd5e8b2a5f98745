#include "plugin/engine/vbr_header.h"

#include <cstring>

namespace {

// Offsets from the start of the frame: the header and the Layer III side
// information (32 bytes for MPEG-1 with two channels, 17 for MPEG-1 mono and
// MPEG-2/2.5 with two channels, 9 for MPEG-2/2.5 mono).
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kVbriOffset = kHeaderBytes + 32;
constexpr std::size_t kVbriFramesAt = 14;  // "VBRI", version, delay, quality, bytes, frames
constexpr std::uint32_t kXingFramesFlag = 1;
constexpr std::uint32_t kXingBytesFlag = 2;

std::size_t SideInfoBytes(const TFrameHeader& h) {
  const bool mono = h.mode == 3;
  if (!h.Lsf()) return mono ? 17 : 32;
  return mono ? 9 : 17;
}

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

bool HasTag(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

std::optional<TVbrHeader> Checked(TVbrHeader vbr, std::int64_t inputSize) {
  if (vbr.Frames == 0 || inputSize <= 0) return std::nullopt;
  if (vbr.Frames > static_cast<std::uint64_t>(inputSize) / kMinFrameBytes) return std::nullopt;
  if (vbr.Bytes > static_cast<std::uint64_t>(inputSize)) vbr.Bytes = 0;
  return vbr;
}

}  // namespace

std::optional<TVbrHeader> ReadVbrHeader(std::span<const std::uint8_t> frame,
                                        const TFrameHeader& header, std::int64_t inputSize) {
  if (header.layer != 3) return std::nullopt;
  const std::size_t xing = kHeaderBytes + SideInfoBytes(header);
  if (HasTag(frame, xing, "Xing") || HasTag(frame, xing, "Info")) {
    std::size_t at = xing + 4;
    if (at + 4 > frame.size()) return std::nullopt;
    const std::uint32_t flags = Be32(frame, at);
    at += 4;
    if ((flags & kXingFramesFlag) == 0 || at + 4 > frame.size()) return std::nullopt;
    TVbrHeader vbr;
    vbr.Frames = Be32(frame, at);
    at += 4;
    if ((flags & kXingBytesFlag) != 0 && at + 4 <= frame.size()) vbr.Bytes = Be32(frame, at);
    return Checked(vbr, inputSize);
  }
  if (HasTag(frame, kVbriOffset, "VBRI") && kVbriOffset + kVbriFramesAt + 4 <= frame.size()) {
    TVbrHeader vbr;
    vbr.Bytes = Be32(frame, kVbriOffset + 10);
    vbr.Frames = Be32(frame, kVbriOffset + kVbriFramesAt);
    return Checked(vbr, inputSize);
  }
  return std::nullopt;
}
