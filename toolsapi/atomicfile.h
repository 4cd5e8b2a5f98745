#pragma once
// Whole-file replacement that never leaves a partial file: the data goes to a
// temporary file in the target's folder, is flushed to the disk and renamed
// over the target. On any failure the temporary file is removed and the old
// file stays as it was.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

// Points at which a test can inject a failure (the callback throws).
enum class TAtomicWriteStage { awTempCreated, awDataWritten, awSynced };
using TAtomicWriteFault = std::function<void(TAtomicWriteStage)>;

// Throws EWriteError (toolsapi/streams.h) with the file name and reason.
void WriteFileAtomic(const std::string& fileName, std::string_view data, mode_t mode,
                     const TAtomicWriteFault& fault = {});
