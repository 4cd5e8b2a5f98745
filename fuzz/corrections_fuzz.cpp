// The backup import's corrections file reader: untrusted text from a medium.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/database/corrections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<TCorrection> entries;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseCorrections(text, entries, error)) {
    // What was read writes back to the same entries.
    std::vector<TCorrection> again;
    if (!ParseCorrections(FormatCorrections(entries), again, error) || again != entries) __builtin_trap();
  }
  return 0;
}
