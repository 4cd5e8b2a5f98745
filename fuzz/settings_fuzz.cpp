// Settings file parser: any bytes parse without a crash, and what was parsed
// survives formatting and parsing again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolsapi/settingsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TSettingsContent first = ParseSettings(text);
  const TSettingsContent second = ParseSettings(FormatSettings(first.key, first.values));
  if (second.values != first.values || !second.status.Ok()) std::abort();
  return 0;
}
