// libFuzzer target: arbitrary bytes as the first frame of a Layer III stream,
// read for a Xing or VBRI header under each of the header layouts (MPEG-1 and
// MPEG-2, stereo and mono). The first byte picks the layout and input size.

#include <cstddef>
#include <cstdint>
#include <span>

#include "plugin/engine/vbr_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  TFrameHeader header;
  header.layer = 3;
  header.version = (flags & 1) != 0 ? TMpegVersion::Mpeg2 : TMpegVersion::Mpeg1;
  header.mode = (flags & 2) != 0 ? 3 : 1;
  const std::int64_t inputSize = (flags & 4) != 0 ? static_cast<std::int64_t>(size) : (1 << 20);
  const std::span<const std::uint8_t> frame(data + 1, size - 1);
  if (const auto vbr = ReadVbrHeader(frame, header, inputSize)) {
    if (vbr->Frames == 0 || vbr->Frames > static_cast<std::uint64_t>(inputSize) / kMinFrameBytes) __builtin_trap();
  }
  return 0;
}
