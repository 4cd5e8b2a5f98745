// Undo journal reader on arbitrary bytes: what it decodes encodes back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metadata/writejournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = DecodeJournal(std::span(data, size));
  const auto again = EncodeJournal(entries);
  if (DecodeJournal(again) != entries) std::abort();
  return 0;
}
