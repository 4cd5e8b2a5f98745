// Arbitrary bytes through the RIFF chunk reader, the WAVE header reader and the
// reader of the tags other programs keep in WAVE chunks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metadata/wavinfo.h"
#include "metadata/tagreaderror.h"
#include "metadata/wavtags.h"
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

  TMemorySource bytes(std::span<const std::uint8_t>(data, size));
  try {
    const TWaveTags tags = ReadWaveTags(bytes);
    if (tags.Info && (!IsValidUtf8(tags.Info->Title) || !IsValidUtf8(tags.Info->Comment))) std::abort();
    if (tags.ID3v2 && tags.ID3v2->EndPos < 10) std::abort();
  } catch (const ETagRead&) {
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
