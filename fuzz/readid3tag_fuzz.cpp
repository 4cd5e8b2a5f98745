// ReadID3Tag over arbitrary bytes, through the in-memory source: every reader
// behind the facade (frame search, header, Xing/VBRI, ID3v1, trailers).

#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/readid3tag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TMemorySource source(std::span<const std::uint8_t>(data, size));
  TReadID3TagOptions options;
  options.NumberOption = size > 0 && (data[0] & 1);
  options.FolderOption = size > 0 && (data[0] & 2);
  options.FullScan = size > 0 && (data[0] & 4);
  TID3Tag tag;
  ReadID3TagFromSource(source, "/music/Various_Artists/01 - Abba - Waterloo (1974).mp3", tag, options);
  return 0;
}
