#pragma once
// Moving a song's file without ever overwriting one: within a filesystem by an
// atomic rename that refuses an existing target; across filesystems by a copy
// to a hidden temporary file beside the target, flushed to the disk, linked to
// the target name (which again refuses an existing file), and only then the
// source removed. Any failure leaves the source where it was and no target.

#include <functional>
#include <string>

enum class TMoveResult {
  mrMoved,
  mrTargetExists,  // nothing changed
  mrFailed         // nothing changed
};

// Creates the target's missing folders first.
TMoveResult MoveFileNoReplace(const std::string& source, const std::string& target);

// Test seam: called after the copy is complete and flushed, before the target
// name is linked; a throw makes the cross-filesystem move fail there.
void SetMoveCopyFault(std::function<void()> fault);

// `path` itself when free, else "name (1).ext", "name (2).ext", ... (at most
// kMaxFreeNameTries); empty when none is free.
std::string FreeFileName(const std::string& path);
inline constexpr int kMaxFreeNameTries = 100000;
