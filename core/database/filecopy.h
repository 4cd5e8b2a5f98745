#pragma once
// Copying a file without ever leaving a half one or overwriting one: the copy is
// written to a new file beside the target, flushed, and only then given the
// target's name, which is refused when a file of that name exists.

#include <functional>
#include <string>

enum class TCopyResult {
  crCopied,
  crTargetExists,  // nothing written
  crFailed,        // nothing written (errno of the failing step)
  crCancelled      // nothing written
};

// Size of the blocks copied between two calls of `afterBlock`.
inline constexpr std::size_t kCopyBlockSize = 65536;

// Copies `source` to `target` (whose folder must exist). `afterBlock` runs after
// each block; returning false cancels the copy.
TCopyResult CopyFileNoReplace(const std::string& source, const std::string& target,
                              const std::function<bool()>& afterBlock = {});

// Copies to `target`, or, when that name is taken, to "name (1).ext",
// "name (2).ext", ... The name used lands in `written`.
TCopyResult CopyFileToFreeName(const std::string& source, const std::string& target, std::string& written,
                               const std::function<bool()>& afterBlock = {});
