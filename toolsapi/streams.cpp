/*
 * Implements byte streams over a POSIX file descriptor and over an in-memory vector. TStream
 * builds the exact-length helpers, Size and CopyFrom purely from the virtual Read, Write and Seek,
 * so each subclass only defines raw transfers and positioning. A raw Read or Write may move fewer
 * bytes than asked. ReadBuffer and WriteBuffer loop over it and turn a zero-byte transfer into
 * EReadError or EWriteError. File errors carry the file name and the strerror text, and the memory
 * stream caps its position and size at 2^40 bytes.
 */
#include "toolsapi/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CopyFrom moves data in chunks of this many bytes (65536).
constexpr std::size_t kCopyChunk = 64 * 1024;
// A memory stream never grows beyond what a std::vector can address safely.
constexpr std::uint64_t kMaxMemoryStreamSize = std::uint64_t{1} << 40;

std::string Reason() { return std::strerror(errno); }

}  // namespace

// Finds the end by seeking there and then seeks back, so the position is unchanged afterwards,
// though a failing seek throws; TFileStream and TMemoryStream replace this with a direct size
// query.
std::int64_t TStream::Size() {
  const std::int64_t here = Position();
  const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = Read(out + done, count - done);
    // Read returns 0 only at the end. Asking for 10 bytes with 6 left reads 6, then gets 0 and
    // throws; those 6 bytes are already in the buffer and the position has moved.
    if (n == 0) throw EReadError("Lesefehler: Das Ende der Daten wurde vorzeitig erreicht");
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = Write(in + done, count - done);
    // A write that moves nothing would otherwise make this loop spin forever.
    if (n == 0) throw EWriteError("Schreibfehler: Die Daten konnten nicht vollständig geschrieben werden");
    done += n;
  }
}

// With count -1 it copies until source.Read returns 0. With a count, each read asks only for the
// bytes still wanted: 100000 bytes go as 65536, then 34464. Running out early throws after
// everything read so far has already been written.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  std::vector<std::uint8_t> buffer(kCopyChunk);
  std::int64_t copied = 0;
  while (count < 0 || copied < count) {
    std::size_t want = buffer.size();
    if (count >= 0) want = static_cast<std::size_t>(std::min<std::int64_t>(count - copied, static_cast<std::int64_t>(want)));
    const std::size_t n = source.Read(buffer.data(), want);
    if (n == 0) {
      if (count >= 0) throw EReadError("Lesefehler: Das Ende der Daten wurde vorzeitig erreicht");
      break;
    }
    WriteBuffer(buffer.data(), n);
    copied += static_cast<std::int64_t>(n);
  }
  return copied;
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
    case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  // The open is retried when a signal interrupts it; mode 0644, narrowed by the umask, only
  // matters when O_CREAT creates the file.
  do {
    fd_ = ::open(fileName.c_str(), flags, 0644);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    if (mode == TFileMode::fmCreate)
      throw EFCreateError("Die Datei " + fileName + " kann nicht erstellt werden (" + Reason() + ")");
    throw EFOpenError("Die Datei " + fileName + " kann nicht geöffnet werden (" + Reason() + ")");
  }
  struct stat st {};
  // A read-only open succeeds on a directory, so it is rejected here. The descriptor is closed by
  // hand because the destructor does not run when a constructor throws. A failing fstat is not
  // treated as an error.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Die Datei " + fileName + " kann nicht geöffnet werden (ein Ordner)");
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// Retries on EINTR; 0 means end of file and is passed on so that ReadBuffer can report it.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw EReadError("Lesefehler in " + fileName_ + " (" + Reason() + ")");
  }
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::write(fd_, buffer, count);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw EWriteError("Schreibfehler in " + fileName_ + " (" + Reason() + ")");
  }
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  // lseek fails on a resulting position before the start; seeking past the end is allowed, and a
  // later write there leaves a gap that reads as zeros.
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) throw EStreamError("Positionierfehler in " + fileName_ + " (" + Reason() + ")");
  return static_cast<std::int64_t>(pos);
}

// Takes the size from fstat, so unlike TStream::Size it never touches the file position.
std::int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EStreamError("Die Größe von " + fileName_ + " ist unbekannt (" + Reason() + ")");
  return static_cast<std::int64_t>(st.st_size);
}

void TFileStream::SetSize(std::int64_t size) {
  // A negative size throws without calling ftruncate. Otherwise the file is extended with zero
  // bytes or has its tail cut off, and the file position is not moved.
  if (size < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    throw EWriteError("Die Größe von " + fileName_ + " kann nicht geändert werden (" + Reason() + ")");
}

void TFileStream::Sync() {
  if (::fsync(fd_) != 0) throw EWriteError("Schreibfehler in " + fileName_ + " (" + Reason() + ")");
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // A position at or past the end, which Seek allows, reads nothing.
  if (position_ >= data_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, data_.size() - position_));
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Tests position_ first so that kMaxMemoryStreamSize - position_ cannot wrap: at position 2^40 -
  // 10, a write of 20 bytes throws.
  if (position_ > kMaxMemoryStreamSize || count > kMaxMemoryStreamSize - position_)
    throw EWriteError("Schreibfehler: Der Speicherstrom wäre zu groß");
  const std::uint64_t end = position_ + count;
  // Writing past the end first grows the vector, and the bytes between the old end and position_
  // become zero.
  if (end > data_.size()) data_.resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + position_, buffer, count);
  position_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<std::int64_t>(position_);
  if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(data_.size());
  // The result may not be negative and a positive offset may not exceed 2^40; the position may
  // still lie past the end of the data.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && static_cast<std::uint64_t>(offset) > kMaxMemoryStreamSize))
    throw EStreamError("Positionierfehler: ungültige Position im Speicherstrom");
  position_ = static_cast<std::uint64_t>(base + offset);
  return static_cast<std::int64_t>(position_);
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxMemoryStreamSize)
    throw EWriteError("Schreibfehler: ungültige Größe des Speicherstroms");
  data_.resize(static_cast<std::size_t>(size));
  // Shrinking pulls the position back: at size 100 and position 80, SetSize(50) leaves the
  // position at 50. Growing adds zero bytes and keeps the position.
  position_ = std::min<std::uint64_t>(position_, data_.size());
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}
