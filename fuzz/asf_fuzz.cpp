// Arbitrary bytes through the ASF header reader, the mapping into the song record
// and the header rebuild of the writer. A rebuilt header must read back with the
// written texts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "metadata/asfinfo.h"
#include "metadata/asfwriter.h"
#include "metadata/bytesource.h"
#include "metadata/tagreaderror.h"
#include "toolsapi/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  TMemorySource source(bytes);
  TASFInfo info;
  try {
    ReadASFInfo(source, info, [](const std::string& name, const TTagValue& value) {
      Check(IsValidUtf8(name));
      if (const auto* text = std::get_if<std::string>(&value)) Check(IsValidUtf8(*text));
    });
  } catch (const EASFError&) {
    return 0;
  } catch (const ETagRead&) {
    return 0;
  }
  const TID3Tag tag = ASFInfoToID3Tag(info);
  Check(IsValidUtf8(tag.Title) && IsValidUtf8(tag.Artist) && IsValidUtf8(tag.FormatText));
  Check(info.AudioStreams.size() <= kMaxASFAudioStreams);

  // The header as the writer sees it: the bytes its size field names, when present.
  if (info.HeaderSize > size || info.HeaderSize > kMaxASFObjectSize) return 0;
  TID3Tag song;
  song.Title = "Titel";
  song.Artist = "Künstler";
  song.Track = 3;
  std::vector<std::uint8_t> rebuilt;
  try {
    rebuilt = RebuildASFHeader(bytes.first(static_cast<std::size_t>(info.HeaderSize)), song);
  } catch (const EASFError&) {
    return 0;
  }
  TMemorySource again(rebuilt);
  TASFInfo reread;
  ReadASFInfo(again, reread);
  Check(reread.HeaderSize == rebuilt.size());
  Check(reread.Title.empty() || reread.Title == song.Title);
  return 0;
}
