#include "metadata/tagfilewrite.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>

#include "metadata/filereplace.h"
#include "platform/filesync.h"

bool TTagWriteSeam::Write(std::span<const std::uint8_t> bytes, const TSink& sink) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min(kCopyChunk, bytes.size() - done);
    if (fault_ && !fault_(written_)) {
      errno = ENOSPC;
      return false;
    }
    if (!sink(done, bytes.subspan(done, n))) return false;
    done += n;
    written_ += n;
  }
  return true;
}

bool TTagWriteSeam::Write(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return Write(bytes, [&](std::uint64_t at, std::span<const std::uint8_t> chunk) {
    return PWriteFully(fd, offset + at, chunk);
  });
}

bool WriteInPlace(const TFileHandle& file, std::uint64_t oldSize, const std::vector<TFileWrite>& writes,
                  TTagWriteSeam& seam, std::uint64_t cutTo) {
  // The old bytes under every write and behind the cut, to put back on failure.
  std::vector<TFileWrite> undo;
  std::vector<TFileWrite> all = writes;
  if (cutTo < oldSize) all.push_back(TFileWrite{cutTo, std::vector<std::uint8_t>(static_cast<std::size_t>(oldSize - cutTo))});
  for (const auto& w : all) {
    if (w.Offset >= oldSize) continue;
    TFileWrite old{w.Offset, std::vector<std::uint8_t>(static_cast<std::size_t>(
                                 std::min<std::uint64_t>(w.Bytes.size(), oldSize - w.Offset)))};
    if (file.ReadAt(old.Offset, old.Bytes) != static_cast<std::int64_t>(old.Bytes.size())) return false;
    undo.push_back(std::move(old));
  }
  const int fd = file.Descriptor();
  bool ok = true;
  for (const auto& w : writes) {
    if (!seam.Write(fd, w.Offset, w.Bytes)) {
      ok = false;
      break;
    }
  }
  if (ok && cutTo < oldSize && ::ftruncate(fd, static_cast<off_t>(cutTo)) != 0) ok = false;
  if (ok && ::fdatasync(fd) == 0) return true;
  for (const auto& u : undo) PWriteFully(fd, u.Offset, u.Bytes);
  if (::ftruncate(fd, static_cast<off_t>(oldSize)) == 0) ::fdatasync(fd);
  return false;
}

bool RewriteBeside(const std::string& fileName, const TFileHandle& old, const std::vector<TFilePiece>& pieces,
                   TTagWriteSeam& seam) {
  try {
    TFileReplacement replacement(fileName);
    const auto toReplacement = [&](std::uint64_t, std::span<const std::uint8_t> chunk) {
      replacement.Write(chunk);
      return true;
    };
    std::vector<std::uint8_t> chunk;
    for (const auto& piece : pieces) {
      if (!piece.Bytes.empty()) {
        if (!seam.Write(piece.Bytes, toReplacement)) return false;
        continue;
      }
      // Audio is streamed, never held whole in memory.
      chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, piece.Count)));
      for (std::uint64_t done = 0; done < piece.Count;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), piece.Count - done));
        if (old.ReadAt(piece.From + done, std::span(chunk.data(), n)) != static_cast<std::int64_t>(n)) return false;
        if (!seam.Write(std::span<const std::uint8_t>(chunk.data(), n), toReplacement)) return false;
        done += n;
      }
    }
    replacement.Commit();
    return true;
  } catch (const EFileReplace&) {
    return false;
  }
}
