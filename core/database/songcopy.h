#pragma once
// Copying a song's file under a new name without ever leaving a partial file
// there: the bytes go into a new file beside the target, which is flushed and
// only then renamed into place. A failed or cancelled copy removes the new file
// and leaves the target as it was.

#include <cstdint>
#include <functional>
#include <string>

enum class TCopyResult { crCopied, crCancelled, crFailed };

// Bytes copied between two looks at `progress`.
inline constexpr std::size_t kCopyBlockSize = 256 * 1024;

// Copies `source` to `target`, replacing a file there. `progress` gets the
// bytes copied so far and the whole size after every block; true from it
// cancels. The copy gets the source's permission bits. `error` receives the
// system's reason of a failure.
TCopyResult CopyFileBeside(const std::string& source, const std::string& target,
                           const std::function<bool(std::uint64_t done, std::uint64_t size)>& progress,
                           std::string* error = nullptr);
