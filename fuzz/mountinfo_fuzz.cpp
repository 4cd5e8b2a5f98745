// Mount table parser and mount-point lookup on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolsapi/mountinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto mounts = ParseMountInfo(text);
  for (const auto& m : mounts) (void)FindMountFor(mounts, m.mountPoint + "/x");
  (void)UnescapeMountField(text);
  return 0;
}
