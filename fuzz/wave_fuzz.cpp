// Arbitrary bytes through the RIFF chunk reader and the WAVE header reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metadata/wavinfo.h"
#include "platform/mmio.h"
#include "toolsapi/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMMIOMemorySource source(std::span<const std::uint8_t>(data, size));
  TID3Tag tag;
  try {
    const std::uint64_t dataStart = ReadWaveInfo(source, tag);
    if (dataStart > size || !IsValidUtf8(tag.FormatText)) std::abort();
  } catch (const EWaveInfo&) {
  }

  // A walk over every chunk at the top level and inside the first RIFF form.
  TMMIOReader reader(source);
  TMMChunk riff, chunk;
  if (reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave)) {
    while (reader.Descend(chunk, &riff, TMMIOFind::Chunk, size > 0 ? data[0] : 0)) {
      if (chunk.Available > size || !reader.Ascend(chunk)) break;
    }
  }
  return 0;
}
