#include "metadata/tagfilewrite.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "metadata/filereplace.h"
#include "platform/filerecovery.h"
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

namespace {

std::uint64_t PieceSize(const TFilePiece& p) { return p.Bytes.empty() ? p.Count : p.Bytes.size(); }

bool ReadExact(const TFileHandle& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  return file.ReadAt(offset, out) == static_cast<std::int64_t>(out.size());
}

TTagSaveFailure FailureOfErrno() { return TagSaveFailureOfErrno(errno); }

// One run of bytes written over the old ones; a failure puts the old bytes and length back.
TTagSaveFailure WriteRunInPlace(const TFileHandle& file, std::uint64_t oldSize, std::uint64_t at,
                                std::span<const std::uint8_t> bytes, TTagWriteSeam& seam) {
  std::vector<std::uint8_t> undo(at < oldSize ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), oldSize - at)) : 0);
  if (!ReadExact(file, at, undo)) return TTagSaveFailure::ReadFailed;
  const int fd = file.Descriptor();
  if (seam.Write(fd, at, bytes) && ::fdatasync(fd) == 0) return TTagSaveFailure::None;
  const TTagSaveFailure failure = FailureOfErrno();
  const bool restored = PWriteFully(fd, at, undo) && TruncateFile(fd, oldSize) && ::fdatasync(fd) == 0;
  return restored ? failure : TTagSaveFailure::RestoreFailed;
}

// Writes the pieces into `out` (the old file's ranges read from `in`).
bool WritePieces(int out, const TFileHandle& in, const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam,
                 const TTagWriteSeam::TSink* sink) {
  std::uint64_t at = 0;
  std::vector<std::uint8_t> chunk;
  const auto put = [&](std::span<const std::uint8_t> bytes) {
    if (sink) return seam.Write(bytes, *sink);
    return seam.Write(out, at, bytes);
  };
  for (const auto& piece : pieces) {
    if (!piece.Bytes.empty()) {
      if (!put(piece.Bytes)) return false;
      at += piece.Bytes.size();
      continue;
    }
    // Audio is streamed, never held whole in memory.
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, piece.Count)));
    for (std::uint64_t done = 0; done < piece.Count;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), piece.Count - done));
      if (!ReadExact(in, piece.From + done, std::span(chunk.data(), n))) {
        if (errno == 0) errno = EIO;
        return false;
      }
      if (!put(std::span<const std::uint8_t>(chunk.data(), n))) return false;
      done += n;
      at += n;
    }
  }
  return true;
}

TTagSaveFailure Beside(const std::string& path, const TFileHandle& old, const std::vector<TFilePiece>& pieces,
                       TTagWriteSeam& seam) {
  try {
    TFileReplacement replacement(path);
    if (!CopyExtendedAttributes(old.Descriptor(), replacement.Fd())) return FailureOfErrno();
    const TTagWriteSeam::TSink sink = [&](std::uint64_t, std::span<const std::uint8_t> chunk) {
      replacement.Write(chunk);
      return true;
    };
    if (!WritePieces(-1, old, pieces, seam, &sink)) return FailureOfErrno();
    replacement.Commit();
    return TTagSaveFailure::None;
  } catch (const EFileReplace& e) {
    return TagSaveFailureOfErrno(e.Error());
  }
}

TTagSaveFailure FromBackup(const std::string& path, const TFileHandle& old, std::uint64_t oldSize,
                           std::uint64_t newSize, const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam) {
  TInPlaceBackup backup;
  if (!backup.Create(path, old.Descriptor(), oldSize)) return FailureOfErrno();
  // The old ranges are read from the backup: the file itself is being overwritten.
  TFileHandle source;
  if (!source.Open(BackupPathOf(path), TFileHandle::TMode::ReadOnly)) return FailureOfErrno();
  const int fd = old.Descriptor();
  if (WritePieces(fd, source, pieces, seam, nullptr) && (newSize >= oldSize || TruncateFile(fd, newSize)) &&
      ::fdatasync(fd) == 0) {
    backup.Remove();
    return TTagSaveFailure::None;
  }
  const TTagSaveFailure failure = FailureOfErrno();
  if (!backup.RestoreInto(fd)) return TTagSaveFailure::RestoreFailed;
  backup.Remove();
  return failure;
}

}  // namespace

TTagWriteOutcome WriteNewFile(const std::string& path, const TFileHandle& old, std::uint64_t oldSize,
                              const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam) {
  TTagWriteOutcome outcome;
  // Where each piece lands, and whether it differs from what is there now.
  std::size_t first = pieces.size(), last = 0;
  std::uint64_t at = 0, runStart = 0;
  std::vector<std::uint8_t> there;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& p = pieces[i];
    const std::uint64_t size = PieceSize(p);
    bool changed;
    if (size == 0) {
      changed = false;
    } else if (p.Bytes.empty()) {
      changed = p.From != at;
    } else if (at + size > oldSize) {
      changed = true;
    } else {
      there.resize(p.Bytes.size());
      if (!ReadExact(old, at, there)) {
        outcome.Failure = TTagSaveFailure::ReadFailed;
        return outcome;
      }
      changed = there != p.Bytes;
    }
    if (changed) {
      if (first == pieces.size()) first = i, runStart = at;
      last = i;
    }
    at += size;
  }
  const std::uint64_t newSize = at;
  if (first == pieces.size() && newSize == oldSize) return outcome;

  // One run of new bytes that reaches the end when the file grows: a single write.
  bool oneRun = first < pieces.size() && newSize >= oldSize;
  for (std::size_t i = first; oneRun && i <= last; ++i)
    if (pieces[i].Bytes.empty() && pieces[i].Count > 0) oneRun = false;
  if (oneRun && newSize > oldSize) {
    for (std::size_t i = last + 1; i < pieces.size(); ++i)
      if (PieceSize(pieces[i]) > 0) oneRun = false;
  }
  if (oneRun) {
    std::vector<std::uint8_t> run;
    for (std::size_t i = first; i <= last; ++i) run.insert(run.end(), pieces[i].Bytes.begin(), pieces[i].Bytes.end());
    outcome.Way = TTagWriteWay::InPlace;
    outcome.Failure = WriteRunInPlace(old, oldSize, runStart, run, seam);
    return outcome;
  }
  struct stat st{};
  if (::fstat(old.Descriptor(), &st) != 0) {
    outcome.Failure = TTagSaveFailure::ReadFailed;
    return outcome;
  }
  if (st.st_nlink > 1) {
    outcome.Way = TTagWriteWay::FromBackup;
    outcome.Failure = FromBackup(path, old, oldSize, newSize, pieces, seam);
  } else {
    outcome.Way = TTagWriteWay::Beside;
    outcome.Failure = Beside(path, old, pieces, seam);
  }
  return outcome;
}
