/*
 * Replaces a file through a temporary file beside it. Dead temporaries are removed first. The new
 * temporary gets the requested mode, then the data and a flush to disk, and is then closed and
 * renamed over the target. Each failing step throws EWriteError with the errno text.
 */
#include "toolsapi/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "platform/filesync.h"
#include "toolsapi/streams.h"

namespace {

[[noreturn]] void Fail(const std::string& fileName) {
  throw EWriteError("Die Datei " + fileName + " konnte nicht gespeichert werden: " + std::strerror(errno));
}

}  // namespace

void WriteFileAtomic(const std::string& fileName, std::string_view data, mode_t mode,
                     const TAtomicWriteFault& fault) {
  RemoveDeadTempFiles(fileName);
  TFileBeside temp(fileName);
  if (temp.Fd() < 0 || ::fchmod(temp.Fd(), mode) != 0) Fail(fileName);
  // Each fault call comes after one completed step, so a throwing callback simulates failure at
  // exactly that stage.
  if (fault) fault(TAtomicWriteStage::awTempCreated);
  if (!WriteFully(temp.Fd(), data.data(), data.size())) Fail(fileName);
  if (fault) fault(TAtomicWriteStage::awDataWritten);
  if (!temp.Sync()) Fail(fileName);
  if (fault) fault(TAtomicWriteStage::awSynced);
  // A failure to flush the folder after the rename leaves a complete file either way.
  if (!temp.Close() || !temp.Rename()) Fail(fileName);
}
