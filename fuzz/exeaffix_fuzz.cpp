// Resource-file directory: any bytes parse without reading outside them, and
// every block found lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolsapi/exeaffix.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TAffixDirectory dir = ParseAffixDirectory(bytes);
  for (const TAffixEntry& e : dir.entries)
    if (e.offset > size || e.size > size - e.offset) std::abort();
  if (dir.contentEnd > size) std::abort();
  return 0;
}
