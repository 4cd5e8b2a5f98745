/*
 * Reads the tag that ReadLameInfo finds after the four header bytes and keeps it only if it is
 * marked xing and has a nonzero frame count that fits the input size.
 */
#include "plugin/engine/vbr_header.h"

#include "codec/mpeg/lameinfo.h"

namespace {

constexpr std::size_t kHeaderBytes = 4;

}  // namespace

std::optional<TVbrHeader> ReadVbrHeader(std::span<const std::uint8_t> frame,
                                        const TFrameHeader& header, std::int64_t inputSize) {
  if (frame.size() < kHeaderBytes) return std::nullopt;
  const TLameInfo info = ReadLameInfo(header, frame.subspan(kHeaderBytes));
  if (!info.xing || !info.frames || *info.frames == 0 || inputSize <= 0) return std::nullopt;
  // For example, a 2400-byte input allows at most 2400 / 24 = 100 frames, so a stated count of 101
  // is rejected.
  if (*info.frames > static_cast<std::uint64_t>(inputSize) / kMinFrameBytes) return std::nullopt;
  TVbrHeader vbr;
  vbr.Frames = *info.frames;
  // A byte count beyond the input is not believed.
  if (info.bytes && *info.bytes <= static_cast<std::uint64_t>(inputSize)) vbr.Bytes = *info.bytes;
  return vbr;
}
