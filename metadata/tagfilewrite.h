#pragma once
// The two ways a tag save changes a file without risking its audio:
// - in place, for writes that leave every audio byte where it is: the old bytes
//   of each written range are kept and put back (and the old length restored)
//   when a write fails;
// - beside the file, whenever audio has to move: the new file is streamed into a
//   TFileReplacement (metadata/filereplace.h). Until the rename the old file is
//   untouched.

#include <cstdint>
#include <climits>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "metadata/filehandle.h"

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

struct TFileWrite {
  std::uint64_t Offset = 0;
  std::vector<std::uint8_t> Bytes;
};

// Applies the writes in place, cuts the file to `cutTo` when that is below its
// size, and flushes it. On failure the old bytes and the old length are
// restored and false is returned.
bool WriteInPlace(const TFileHandle& file, std::uint64_t oldSize, const std::vector<TFileWrite>& writes,
                  TTagWriteSeam& seam, std::uint64_t cutTo = UINT64_MAX);

// One piece of the new file: bytes, or a range of the old file.
struct TFilePiece {
  std::vector<std::uint8_t> Bytes;
  std::uint64_t From = 0, Count = 0;  // used when Bytes is empty
};

// Writes the pieces into a new file beside `fileName` and renames it over the
// old one (see above). False, with the old file unchanged, on any failure.
bool RewriteBeside(const std::string& fileName, const TFileHandle& old, const std::vector<TFilePiece>& pieces,
                   TTagWriteSeam& seam);
