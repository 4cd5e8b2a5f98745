// The internet search's result page: any bytes parse into bounded rows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "internet/internetsearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const auto rows = ParseSearchPage(page);
  if (rows.size() > kSearchMaxRows) __builtin_trap();
  for (const auto& r : rows)
    if (r.Artist.size() > 4 * kSearchMaxField || r.Title.size() > 4 * kSearchMaxField) __builtin_trap();
  return 0;
}
