// The attached-picture frame on arbitrary bytes, alone and inside a tag.

#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/id3v2picture.h"
#include "metadata/id3v2reader.h"
#include "metadata/tagreaderror.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::size_t seen = 0;
  // The frame parser on the raw bytes; a parsed picture adds its data and MIME type sizes.
  if (const auto picture = ParseApicFrame(bytes)) seen += picture->Data.size() + picture->MimeType.size();
  TMemorySource source(bytes);
  TID3v2ReadOptions options;
  TID3v2Picture picture;
  // Pointing Picture here lets the tag reader fill it.
  options.Picture = &picture;
  try {
    ReadID3v2(source, 0, options);
  } catch (const ETagRead&) {
  }
  seen += picture.Data.size();
  // Returns 0 unless the sum reaches SIZE_MAX; the comparison keeps the sizes in use.
  return seen == SIZE_MAX;
}
