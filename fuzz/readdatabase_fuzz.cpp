// Arbitrary bytes as a database file: ReadDatabase must end with a result or one
// of its documented errors, never crash, hang or leak, and leave the database
// consistent (not busy, not loading, every song readable).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/database/musicdatabase.h"
#include "platform/testruntime.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/streams.h"
#include "toolsapi/zstreams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  db.SetAsynchronous(false);
  TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  try {
    db.ReadDatabase(stream);
  } catch (const EMusicDatabaseException&) {
  } catch (const EStreamError&) {
  } catch (const EZlibError&) {
  }
  if (db.Busy() || db.IsLoading() || db.IsUpdating()) std::abort();
  std::size_t total = 0;
  for (int i = 0; i < db.Count(); ++i) total += db.Songs(i).FileName.size();
  for (int i = 1; i < db.Count(); ++i)
    if (db.CompareSongs(i - 1, i) > 0) std::abort();
  // Writing what was read must work as well.
  TMemoryStream out;
  if (!db.WriteDatabase(out)) std::abort();
  return total == static_cast<std::size_t>(-1);
}
