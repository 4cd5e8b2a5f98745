#pragma once
// TFileHandle: an owned POSIX file descriptor with positional reads and writes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TFileHandle {
public:
  enum class TMode { ReadOnly, ReadWrite };

  TFileHandle() = default;
  ~TFileHandle();
  TFileHandle(TFileHandle&& other) noexcept;
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  // Opens a regular file (never blocks on a FIFO). Returns false and leaves
  // errno set on failure; ENOENT/ENOTDIR mean the file does not exist.
  bool Open(const std::string& path, TMode mode);
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  void Close();

  // Size of the open file, or -1 when it cannot be found.
  std::int64_t Size() const;
  // Reads up to out.size() bytes at `offset`; fewer only at the end of the file.
  // Returns the byte count, or -1 on error.
  std::int64_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Writes all bytes at `offset`; false on error.
  bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) const;
  bool Truncate(std::uint64_t size) const;

  // Reads the first `head` and the last `tail` bytes of the file (`size` bytes
  // long) once; later reads that lie wholly inside them are served from memory
  // until the handle is closed or written through. For a file held locked
  // while its tag is planned, which is read in many small pieces at both ends.
  // False when a read fails (nothing is kept then).
  bool KeepEnds(std::uint64_t size, std::size_t head, std::size_t tail);

private:
  void DropEnds() const;

  int fd_ = -1;
  mutable std::vector<std::uint8_t> head_, tail_;
  mutable std::uint64_t tailAt_ = 0;
};
