// Arbitrary bytes as a playlist file: LoadFromStream must end with the entries
// or one of its documented errors (unknown version, truncated file), never
// crash, hang or leak; what was read must save again in every format and the
// own format must read back to the same entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/playlist/playlist.h"
#include "core/playlist/playlistfiles.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TScriptedMessages messages;
  TPlayList list(nullptr, messages);
  TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  try {
    list.LoadFromStream(stream);
  } catch (const EPlayListException&) {
  } catch (const EStreamError&) {
  }
  std::vector<TPlayListWriteEntry> entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back({list.Entry(i), list.EntryRecord(i), list.Entry(i)});
  for (TPlayListFormat format : {TPlayListFormat::pfM3U, TPlayListFormat::pfPLS, TPlayListFormat::pfPlain})
    (void)WritePlayList(format, entries);
  const std::string own = WritePlayList(TPlayListFormat::pfOwn, entries);
  TMemoryStream again(std::vector<std::uint8_t>(own.begin(), own.end()));
  TPlayList copy(nullptr, messages);
  copy.LoadFromStream(again);
  if (copy.Count() != list.Count()) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    if (copy.Entry(i) != list.Entry(i)) std::abort();
    if ((copy.EntryRecord(i) == nullptr) != (list.EntryRecord(i) == nullptr)) std::abort();
  }
  return 0;
}
