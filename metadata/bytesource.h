#pragma once
// Random-access byte sources for the tag readers: an open file, bytes in memory,
// and a cache in front of either that serves neighbouring reads from one buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "metadata/filehandle.h"

class TByteSource {
public:
  virtual ~TByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to out.size() bytes at `offset`; fewer only at the end. Raises
  // ETagRead(ReadFailed) when the system refuses the read.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Reads exactly out.size() bytes or raises ETagRead(ShortRead).
void ReadExact(TByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out);

class TMemorySource final : public TByteSource {
public:
  explicit TMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
  std::span<const std::uint8_t> bytes_;
};

// A file opened by the caller; its size is taken once.
class TFileSource final : public TByteSource {
public:
  TFileSource(const TFileHandle& file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
  const TFileHandle& file_;
  std::uint64_t size_;
};

// Holds one region of the inner source. A miss loads a region of at least the
// current chunk size, and the chunk size doubles up to kMaxChunk, so a scan
// forward costs a few large reads instead of many small ones.
class TCachedSource final : public TByteSource {
public:
  static constexpr std::size_t kFirstChunk = 16 * 1024;
  static constexpr std::size_t kMaxChunk = 256 * 1024 + 8 * 1024;

  // `buffer` is borrowed and may be reused across files to avoid allocations.
  TCachedSource(TByteSource& inner, std::vector<std::uint8_t>& buffer) : inner_(inner), buffer_(buffer) {}

  std::uint64_t Size() const override { return inner_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

  // Up to `count` (at most kMaxChunk) bytes at `offset`, fewer only at the end;
  // valid until the next call on this object.
  std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count);
  // For scans: the bytes already held from `offset` (at most maxCount), or a fresh
  // chunk there when fewer than minCount are held. Empty only at the end.
  std::span<const std::uint8_t> ViewSome(std::uint64_t offset, std::size_t minCount, std::size_t maxCount);
  bool Holds(std::uint64_t offset, std::size_t count) const {
    return offset >= start_ && offset - start_ <= length_ && count <= length_ - (offset - start_);
  }
  int Loads() const { return loads_; }

private:
  void Load(std::uint64_t offset, std::size_t count);

  TByteSource& inner_;
  std::vector<std::uint8_t>& buffer_;
  std::uint64_t start_ = 0;
  std::size_t length_ = 0;
  std::size_t chunk_ = kFirstChunk;
  int loads_ = 0;
};
