// The shared spectrum block as the other program may have left it: any header
// and samples are drawn in every style without reading outside block or frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/spectrum/dspdrawthread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TDSPLocalBlock block;
  auto* base = static_cast<std::uint8_t*>(block.View().Base());
  std::memset(base, 0, kDSPSharedSize);
  // The input lands on the header first, then on the spectrum and ring.
  const std::size_t header = std::min<std::size_t>(size, kDSPSharedSize - kDSPIndexOffset);
  std::memcpy(base + kDSPIndexOffset, data, header);
  std::memcpy(base, data + header, std::min<std::size_t>(size - header, kDSPIndexOffset));
  TFrameBuffer frame;
  std::vector<std::int16_t> scratch;
  const int width = size > 0 ? 1 + data[0] % 64 : 8;
  for (const TSpectrumStyle style : {TSpectrumStyle::ssSmooth, TSpectrumStyle::ssBlock, TSpectrumStyle::ssCircle}) {
    frame.Prepare(width, 24);
    DrawDSPFrame(frame, block.View(), {style, 4.0f, size > 1 ? data[1] * 2 : 384}, scratch);
  }
  return 0;
}
