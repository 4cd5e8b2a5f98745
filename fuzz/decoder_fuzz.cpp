// libFuzzer target: arbitrary bytes through frame reading and decoding, via the
// callback input. The first byte picks options (half rate, equaliser, a seek).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/mpeg/mpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Empty input has no option byte, so nothing is run.
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  ++data;
  --size;
  std::size_t pos = 0;
  TMpegCallbackInput input(
      [&](void* out, std::size_t n) {
        // Copies no more than what remains: with size 10, pos 8 and n 4, k is 2.
        const std::size_t k = n < size - pos ? n : size - pos;
        std::memcpy(out, data + pos, k);
        pos += k;
        return k;
      },
      [&](std::uint64_t p) {
        // Seeking to exactly size is allowed; beyond it is refused.
        if (p > size) return false;
        pos = static_cast<std::size_t>(p);
        return true;
      },
      [&] { return static_cast<std::int64_t>(size); });
  TMpegDecoderOptions options;
  // Bit 1 halves the rate, bit 2 turns on the equaliser, bit 4 seeks to a third of the data after
  // frame 3.
  options.halfRate = flags & 1;
  TMpegDecoder decoder(input, options);
  if (flags & 2) {
    std::array<double, kEqualiserBands> g;
    // Gains repeat 0, 0.75, 1.5 across the bands, for both channels.
    for (int i = 0; i < kEqualiserBands; ++i) g[i] = (i % 3) * 0.75;
    decoder.SetEqualiser(g, g);
    decoder.SetEqualiserEnabled(true);
  }
  std::vector<std::int16_t> pcm(kMaxFramePcm);
  // The 2000-frame cap bounds a run on input that never ends.
  for (int frames = 0; frames < 2000; ++frames) {
    const TDecodedFrame f = decoder.DecodeFrame(pcm);
    // Any status other than Frame ends decoding.
    if (f.status != TDecodeStatus::Frame) break;
    if ((flags & 4) && frames == 3) decoder.SeekToByte(size / 3);
  }
  return 0;
}
