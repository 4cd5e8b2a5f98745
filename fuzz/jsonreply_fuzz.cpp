// The outside player's JSON lines: any bytes parse or are refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/jsonreply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto m = ParseJsonObject(line)) {
    for (const auto& [key, raw] : *m) {
      (void)JsonNumber(raw);
      (void)JsonFlag(raw);
      if (auto s = JsonString(raw)) (void)JsonString(JsonQuote(*s));
    }
  }
  return 0;
}
