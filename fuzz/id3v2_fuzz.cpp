// The ID3v2 reader and the update of an existing tag on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "metadata/id3v2reader.h"
#include "metadata/id3v2writer.h"
#include "metadata/tagreaderror.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  TMemorySource source(bytes);
  TID3v2ReadOptions options;
  std::size_t reported = 0;
  options.OnTagValue = [&reported](const std::string& name, const TTagValue& value) {
    reported += name.size() + (std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 8);
  };
  options.AddTime = 1.0;
  try {
    const TID3v2ReadResult result = ReadID3v2(source, 0, options);
    TID3Tag tag = result.Tag;
    tag.Comment += "\r\nPrivate Angaben:\r\nx\r\nURL: (a[b]) http://u";
    // The writer keeps what it does not understand: the same bytes as an old tag.
    if (auto updated = UpdateID3v2(bytes, tag, false)) {
      TMemorySource again(*updated);
      ReadID3v2(again, 0, options);
    }
  } catch (const ETagRead&) {
  }
  return reported == SIZE_MAX;
}
