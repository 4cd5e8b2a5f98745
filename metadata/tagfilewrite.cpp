/*
 * Carries out a tag save described as a list of pieces that together form the new file. ChangeOf
 * walks the pieces against the file's bytes to find the first and last changed piece and the new
 * size. WriteNewFile uses that result to do nothing, queue changed regions into a batch, write one
 * run in place, rewrite a multiply linked file from a backup, or build a replacement beside it.
 * New content written here passes through the caller's TTagWriteSeam, while restores write
 * directly, so an injected fault never hits a restore.
 */
#include "metadata/tagfilewrite.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "metadata/filereplace.h"
#include "metadata/tagwritebatch.h"
#include "platform/filerecovery.h"
#include "platform/filesync.h"

bool TTagWriteSeam::Write(std::span<const std::uint8_t> bytes, const TSink& sink) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min(kCopyChunk, bytes.size() - done);
    // The fault sees the running total across all Write calls of this seam. A 2.5 MiB write after
    // 100 bytes asks at 100, 100 + 1 MiB and 100 + 2 MiB; the ENOSPC set here ends up as DiskFull.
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

// A piece of new bytes is as long as its byte count, and a range of the old file is as long as
// Count, so a range with Count 0 has size 0.
std::uint64_t PieceSize(const TFilePiece& p) { return p.Bytes.empty() ? p.Count : p.Bytes.size(); }

bool ReadExact(const TFileHandle& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  return file.ReadAt(offset, out) == static_cast<std::int64_t>(out.size());
}

TTagSaveFailure FailureOfErrno() { return TagSaveFailureOfErrno(errno); }

// One run of bytes written over the old ones; a failure puts the old bytes and length back.
TTagSaveFailure WriteRunInPlace(const TFileHandle& file, std::uint64_t oldSize, std::uint64_t at,
                                std::span<const std::uint8_t> bytes, TTagWriteSeam& seam) {
  // Only old bytes within the old length are saved. Writing 80 bytes at 100 into a 150-byte file
  // keeps 50, and the 30 bytes past the end are undone by the truncate to oldSize.
  std::vector<std::uint8_t> undo(at < oldSize ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), oldSize - at)) : 0);
  if (!ReadExact(file, at, undo)) return TTagSaveFailure::ReadFailed;
  const int fd = file.Descriptor();
  if (seam.Write(fd, at, bytes) && SyncFileData(fd)) return TTagSaveFailure::None;
  // Taken before the restore calls, which may overwrite errno.
  const TTagSaveFailure failure = FailureOfErrno();
  const bool restored = PWriteFully(fd, at, undo) && TruncateFile(fd, oldSize) && SyncFileData(fd);
  return restored ? failure : TTagSaveFailure::RestoreFailed;
}

// The changed pieces collected into a batch as regions written in place, when
// no audio moves and only the last region reaches past the old end; false when
// the file has to be rewritten instead.
bool QueueRegionsInPlace(const std::string& path, const TFileHandle& file, std::uint64_t oldSize,
                         std::uint64_t newSize, const std::vector<TFilePiece>& pieces, TTagWriteBatch& batch,
                         TTagSaveFailure& failure) {
  if (newSize < oldSize) return false;
  std::vector<TTagWriteBatch::TRegion> regions;
  std::uint64_t at = 0;
  bool open = false;  // the last region still grows
  for (const auto& p : pieces) {
    const std::uint64_t size = PieceSize(p);
    bool changed = false;
    if (size > 0 && p.Bytes.empty()) {
      // A range of old bytes must sit where it already is; one that moved means audio shifts, and
      // false sends the caller to a rewrite.
      if (p.From != at) return false;
    } else if (size > 0) {
      if (at + size > oldSize) {
        changed = true;
      } else {
        std::vector<std::uint8_t> there(p.Bytes.size());
        if (!ReadExact(file, at, there)) {
          failure = TTagSaveFailure::ReadFailed;
          // True with ReadFailed: the caller takes `failure` as the result and tries no other way.
          return true;
        }
        changed = there != p.Bytes;
      }
    }
    // Consecutive changed pieces join one region; an unchanged piece with a size ends it, while
    // zero-size pieces leave it open.
    if (changed) {
      if (!open) regions.push_back({at, {}, {}});
      regions.back().NewBytes.insert(regions.back().NewBytes.end(), p.Bytes.begin(), p.Bytes.end());
      open = true;
    } else if (size > 0) {
      open = false;
    }
    at += size;
  }
  // Growing is only for the region at the end.
  if (newSize > oldSize && (regions.empty() || regions.back().Offset + regions.back().NewBytes.size() != newSize))
    return false;
  for (auto& r : regions) {
    // Old bytes are kept only up to the old end: a region of 110 bytes at 900 in a 1000-byte file
    // keeps 100.
    r.OldBytes.resize(r.Offset < oldSize ? static_cast<std::size_t>(std::min<std::uint64_t>(r.NewBytes.size(), oldSize - r.Offset)) : 0);
    if (!ReadExact(file, r.Offset, r.OldBytes)) {
      failure = TTagSaveFailure::ReadFailed;
      return true;
    }
  }
  batch.QueueInPlace(path, file.Descriptor(), oldSize, newSize, std::move(regions));
  failure = TTagSaveFailure::None;
  return true;
}

// Writes the pieces into `out` (the old file's ranges read from `in`).
bool WritePieces(int out, const TFileHandle& in, const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam,
                 const TTagWriteSeam::TSink* sink) {
  std::uint64_t at = 0;
  std::vector<std::uint8_t> chunk;
  // With a sink, the chunks go to it and `at` is not used; without one, they are written to `out`
  // at the running offset `at`.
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
        // Keeps a short read from being reported with errno 0.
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
                       TTagWriteSeam& seam, TTagWriteBatch* batch) {
  try {
    // Journaled before the new file exists, so that a crash leaves none unknown.
    if (batch != nullptr) batch->NoteTemp(path);
    TFileReplacement replacement(path);
    if (!CopyExtendedAttributes(old.Descriptor(), replacement.Fd())) return FailureOfErrno();
    // The offset is ignored: chunks arrive in file order, so the replacement is filled front to
    // back.
    const TTagWriteSeam::TSink sink = [&](std::uint64_t, std::span<const std::uint8_t> chunk) {
      replacement.Write(chunk);
      return true;
    };
    if (!WritePieces(-1, old, pieces, seam, &sink)) return FailureOfErrno();
    // In a batch the new file is flushed and renamed with the others of its group.
    if (batch != nullptr) batch->QueueRename(replacement.Release(), replacement.TargetPath());
    else replacement.Commit();
    return TTagSaveFailure::None;
  } catch (const EFileReplace& e) {
    return TagSaveFailureOfErrno(e.Error());
  }
}

TTagSaveFailure FromBackup(const std::string& path, const TFileHandle& old, std::uint64_t oldSize,
                           std::uint64_t newSize, const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam) {
  TInPlaceBackup backup;
  // The backup is made before any write, so a later failure can go back to it.
  if (!backup.Create(path, old.Descriptor(), oldSize)) return FailureOfErrno();
  // The old ranges are read from the backup: the file itself is being overwritten.
  TFileHandle source;
  if (!source.Open(BackupPathOf(path), TFileHandle::TMode::ReadOnly)) return FailureOfErrno();
  const int fd = old.Descriptor();
  if (WritePieces(fd, source, pieces, seam, nullptr) && (newSize >= oldSize || TruncateFile(fd, newSize)) &&
      SyncFileData(fd)) {
    backup.Remove();
    return TTagSaveFailure::None;
  }
  const TTagSaveFailure failure = FailureOfErrno();
  // With RestoreFailed the backup is not removed, so it stays beside the file.
  if (!backup.RestoreInto(fd)) return TTagSaveFailure::RestoreFailed;
  backup.Remove();
  return failure;
}

}  // namespace

namespace {

// Where the pieces differ from the file now: the first and last changed piece
// and where the first one lands.
struct TPieceChange {
  std::size_t First, Last = 0;
  std::uint64_t RunStart = 0, NewSize = 0;
  bool ReadFailed = false;
  // First equal to NoPiece (the piece count) means no piece changed; Last and RunStart mean
  // something only otherwise.
  bool None() const { return First == NoPiece; }
  std::size_t NoPiece;
};

TPieceChange ChangeOf(const TFileHandle& old, std::uint64_t oldSize, const std::vector<TFilePiece>& pieces) {
  TPieceChange c{pieces.size(), 0, 0, 0, false, pieces.size()};
  std::uint64_t at = 0;
  std::vector<std::uint8_t> there;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& p = pieces[i];
    const std::uint64_t size = PieceSize(p);
    bool changed;
    if (size == 0) {
      changed = false;
    } else if (p.Bytes.empty()) {
      // A range of old bytes counts as changed only when it moved, never by its content.
      changed = p.From != at;
    } else if (at + size > oldSize) {
      changed = true;
    } else {
      there.resize(p.Bytes.size());
      if (!ReadExact(old, at, there)) {
        c.ReadFailed = true;
        return c;
      }
      changed = there != p.Bytes;
    }
    if (changed) {
      // RunStart is the offset in the new file of the first changed piece, where a single in-place
      // write would begin.
      if (c.None()) c.First = i, c.RunStart = at;
      c.Last = i;
    }
    at += size;
  }
  c.NewSize = at;
  return c;
}

}  // namespace

bool PiecesChangeFile(const TFileHandle& old, std::uint64_t oldSize, const std::vector<TFilePiece>& pieces,
                      TTagSaveFailure& failure) {
  const TPieceChange c = ChangeOf(old, oldSize, pieces);
  failure = c.ReadFailed ? TTagSaveFailure::ReadFailed : TTagSaveFailure::None;
  // Pieces that match the file byte for byte but end earlier still change it: with no piece
  // changed, a smaller NewSize means a truncation.
  return !c.ReadFailed && !(c.None() && c.NewSize == oldSize);
}

TTagWriteOutcome WriteNewFile(const std::string& path, const TFileHandle& old, std::uint64_t oldSize,
                              const std::vector<TFilePiece>& pieces, TTagWriteSeam& seam, TTagWriteBatch* batch) {
  TTagWriteOutcome outcome;
  const TPieceChange change = ChangeOf(old, oldSize, pieces);
  if (change.ReadFailed) {
    outcome.Failure = TTagSaveFailure::ReadFailed;
    return outcome;
  }
  const std::size_t first = change.First, last = change.Last;
  const std::uint64_t runStart = change.RunStart, newSize = change.NewSize;
  if (change.None() && newSize == oldSize) return outcome;
  // In a batch the journal undoes all regions of a file together, so they need not be one run.
  if (batch != nullptr && QueueRegionsInPlace(path, old, oldSize, newSize, pieces, *batch, outcome.Failure)) {
    outcome.Way = TTagWriteWay::InPlace;
    return outcome;
  }

  // One run of new bytes that reaches the end when the file grows: a single write.
  bool oneRun = first < pieces.size() && newSize >= oldSize;
  for (std::size_t i = first; oneRun && i <= last; ++i)
    if (pieces[i].Bytes.empty() && pieces[i].Count > 0) oneRun = false;
  // When the file grows, nothing may follow the run, so the run ends exactly at the new end.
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
  // With several links and no batch, rewriting from a backup keeps the inode, so every link sees
  // the new content; with a batch the file is always built beside.
  if (st.st_nlink > 1 && batch == nullptr) {
    outcome.Way = TTagWriteWay::FromBackup;
    outcome.Failure = FromBackup(path, old, oldSize, newSize, pieces, seam);
  } else {
    outcome.Way = TTagWriteWay::Beside;
    outcome.Failure = Beside(path, old, pieces, seam, batch);
  }
  return outcome;
}
