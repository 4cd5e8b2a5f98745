#pragma once
// How a tag save changes a file, all or nothing: the save describes the whole
// new file as pieces (new bytes, or ranges of the old file), and WriteNewFile
// picks the way to get there:
// - in place, when the change is one run of new bytes that moves no audio: a
//   single write, whose old bytes are kept and put back (with the old length)
//   when it fails;
// - otherwise beside the file: the new file is streamed into a
//   TFileReplacement (metadata/filereplace.h) with the old one's extended
//   attributes and renamed over it; until then the old file is untouched;
// - a file with several hard links keeps its inode: it is rewritten in place
//   from a complete backup copy beside it (platform/filerecovery.h), which is
//   removed afterwards, put back on failure, and left for the next write in
//   the folder to restore from when the process dies half-way.
// A kill between any two system calls therefore leaves the old file or the new
// one (or, for a file with several links, the backup to restore from).

#include <cstdint>
#include <climits>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "metadata/filehandle.h"
#include "metadata/tagsavefailure.h"

// Test seam: called before every write with the bytes this save has written so
// far; returning false makes that write fail as a full disk would.
using TTagWriteFault = std::function<bool(std::uint64_t writtenSoFar)>;

// Bytes of the old file copied per write when a file is rewritten.
inline constexpr std::size_t kCopyChunk = 1024 * 1024;

class TTagWriteSeam {
public:
  // Receives one chunk and its offset within the bytes handed to Write.
  using TSink = std::function<bool(std::uint64_t at, std::span<const std::uint8_t> chunk)>;

  explicit TTagWriteSeam(TTagWriteFault fault) : fault_(std::move(fault)) {}
  // Hands all bytes to `sink` in chunks of at most kCopyChunk, asking the fault
  // before each; false on any failure.
  bool Write(std::span<const std::uint8_t> bytes, const TSink& sink);
  // The same written to `fd` at `offset`.
  bool Write(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

private:
  TTagWriteFault fault_;
  std::uint64_t written_ = 0;
};

// One piece of the new file: bytes, or a range of the old file.
struct TFilePiece {
  std::vector<std::uint8_t> Bytes;
  std::uint64_t From = 0, Count = 0;  // used when Bytes is empty
};

// How WriteNewFile went about it (tests look).
enum class TTagWriteWay { Unchanged, InPlace, Beside, FromBackup };

struct TTagWriteOutcome {
  TTagSaveFailure Failure = TTagSaveFailure::None;
  TTagWriteWay Way = TTagWriteWay::Unchanged;
  bool Ok() const { return Failure == TTagSaveFailure::None; }
};

class TTagWriteBatch;

// True when `pieces` differ from the file's bytes (open as `old`, `oldSize`
// bytes); false also when the file cannot be read (`failure` says so).
bool PiecesChangeFile(const TFileHandle& old, std::uint64_t oldSize, const std::vector<TFilePiece>& pieces,
                      TTagSaveFailure& failure);

// Makes the file at `path` (open as `old`, `oldSize` bytes) consist of
// `pieces`. On failure the file is as it was, except with RestoreFailed.
// With a batch, a write in place or a new file beside is collected into it
// instead of being flushed now (`old` then only needs to be readable); a file
// with several links is never saved in a batch.
TTagWriteOutcome WriteNewFile(const std::string& path, const TFileHandle& old, std::uint64_t oldSize,
                              const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam,
                              TTagWriteBatch* batch = nullptr);
