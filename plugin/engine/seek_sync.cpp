/*
 * Finds the start of an audio frame near a seek offset. It reads up to kSeekWindowBytes from that
 * offset and scans byte by byte for a header that agrees with the first frame on version, layer,
 * rate and free format. A candidate is accepted when a second matching header follows right after
 * its body, or when the window reached the end of the input before there was room for one.
 */
#include "plugin/engine/seek_sync.h"

#include <array>

#include "platform/byteorder.h"

namespace {

bool Matches(const std::uint8_t* at, const TFrameHeader& first, TFrameHeader& out) {
  const std::uint32_t h = LoadBE32(at);
  if (!(IsAcceptableHeader(h) && DecodeFrameHeader(h, out) && out.version == first.version &&
        out.layer == first.layer && out.rateIndex == first.rateIndex && out.freeFormat == first.freeFormat))
    return false;
  // A free-format stream keeps the frame size of its first frame.
  return !out.freeFormat || ApplyFreeFormatLength(out, UnpaddedFrameBytes(first));
}

}  // namespace

std::optional<std::uint64_t> FindFrameNear(TMpegInput& input, std::uint64_t offset,
                                           const TFrameHeader& first) {
  if (!input.Seek(offset)) return std::nullopt;
  std::array<std::uint8_t, kSeekWindowBytes> window{};
  std::size_t got = 0;
  while (got < window.size()) {
    const std::size_t n = input.Read(window.data() + got, window.size() - got);
    if (n == 0) break;
    got += n;
  }
  const bool atEnd = got < window.size();
  for (std::size_t i = 0; i + 4 <= got; ++i) {
    TFrameHeader h;
    if (!Matches(window.data() + i, first, h)) continue;
    // For example, a header at i=10 with a 413-byte body puts the next header at 427.
    const std::size_t next = i + 4 + static_cast<std::size_t>(h.bodyLength);
    TFrameHeader n;
    if (next + 4 <= got) {
      if (Matches(window.data() + next, first, n)) return offset + i;
    } else if (atEnd) {
      return offset + i;  // the last frame of the input
    }
  }
  return std::nullopt;
}
