// The proven extent of an old ID3v2 tag over arbitrary bytes: never past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metadata/id3v2extent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t extent = ProvenID3v2Extent(std::span(data, size));
  if (extent > size) std::abort();
  return 0;
}
