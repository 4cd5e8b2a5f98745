#pragma once
// Copying a file without ever leaving a half one: the copy is written to a new
// file beside the target, flushed, and only then given the target's name. A
// failed or cancelled copy removes the new file and leaves the target as it was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class TCopyResult {
  crCopied,
  crTargetExists,  // nothing written (rpKeepExisting only)
  crFailed,        // nothing written (errno of the failing step)
  crCancelled      // nothing written
};

// What happens to a file already at the target.
enum class TCopyReplace {
  rpKeepExisting,  // refused (crTargetExists), even when it appears during the copy
  rpReplace        // replaced at once by the complete copy
};

// The copy's permission bits.
enum class TCopyMode {
  cmSource,        // those of the source
  cmOwnerWritable  // those of the source, plus read and write for the owner
};

// Bytes copied between two calls of the progress function.
inline constexpr std::size_t kCopyBlockSize = 256 * 1024;

// Gets the bytes copied so far and the source's size after every block;
// returning false cancels the copy.
using TCopyProgress = std::function<bool(std::uint64_t done, std::uint64_t size)>;

// Copies the regular file `source` to `target` (whose folder must exist).
TCopyResult CopyFileBeside(const std::string& source, const std::string& target, TCopyReplace replace,
                           TCopyMode mode, const TCopyProgress& progress = {});

// Copies to `target`, or, when that name is taken, to "name (1).ext",
// "name (2).ext", ... The name used lands in `written`.
TCopyResult CopyFileToFreeName(const std::string& source, const std::string& target, std::string& written,
                               TCopyMode mode, const TCopyProgress& progress = {});
