/*
 * Implements the three byte sources: memory, an open file, and a cache in front of either.
 * TCachedSource keeps a single region of its inner source in a borrowed buffer, described by
 * start_ and length_. View and ViewSome return spans into that buffer, which stay valid until the
 * next Load. ReadAt copies from a view, or goes straight to the inner source when a large read is
 * not already held.
 */
#include "metadata/bytesource.h"

#include <algorithm>
#include <cstring>

#include "metadata/tagreaderror.h"

void ReadExact(TByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out) {
  // Any shorter count counts as a short read, even though only the end of the source can cause
  // one.
  if (source.ReadAt(offset, out) != out.size())
    throw ETagRead(TTagReadFailure::ShortRead, "read past the end of the file");
}

std::size_t TMemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // An offset at or past the end reads nothing rather than failing.
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  if (n > 0) std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

std::size_t TFileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= size_) return 0;
  // The read is clipped to the size given at construction, so bytes past it are never read even if
  // the file has grown.
  out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset)));
  const std::int64_t n = file_.ReadAt(offset, out);
  if (n < 0) throw ETagRead(TTagReadFailure::ReadFailed, "file read failed");
  return static_cast<std::size_t>(n);
}

std::span<const std::uint8_t> TCachedSource::View(std::uint64_t offset, std::size_t count) {
  const std::uint64_t size = inner_.Size();
  if (offset >= size) return {};
  // The count is capped at both kMaxChunk and the end of the source.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(count, kMaxChunk), size - offset));
  if (!Holds(offset, count)) {
    Load(offset, count);
    // Load can return fewer bytes than asked, so the view is trimmed to what is actually held.
    count = std::min(count, length_);
  }
  return std::span<const std::uint8_t>(buffer_.data() + (offset - start_), count);
}

std::span<const std::uint8_t> TCachedSource::ViewSome(std::uint64_t offset, std::size_t minCount,
                                                      std::size_t maxCount) {
  const std::uint64_t size = inner_.Size();
  if (offset >= size) return {};
  maxCount = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(maxCount, kMaxChunk), size - offset));
  minCount = std::min(minCount, maxCount);
  if (!Holds(offset, minCount)) Load(offset, minCount);
  // Empty when the load brought back nothing at offset.
  if (!Holds(offset, 0)) return {};
  const std::size_t held = length_ - static_cast<std::size_t>(offset - start_);
  return std::span<const std::uint8_t>(buffer_.data() + (offset - start_), std::min(held, maxCount));
}

void TCachedSource::Load(std::uint64_t offset, std::size_t count) {
  // At least a whole chunk is loaded, clipped to the end of the source; for example a 100-byte
  // miss on the first load reads 16 KiB.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, chunk_), inner_.Size() - offset));
  if (buffer_.size() < want) buffer_.resize(want);
  length_ = 0;  // stays empty when the read raises
  start_ = offset;
  length_ = inner_.ReadAt(offset, std::span(buffer_.data(), want));
  // Chunk sizes go 16, 32, 64, 128 and 256 KiB, then stay at 264 KiB.
  chunk_ = std::min(chunk_ * 2, kMaxChunk);
  ++loads_;
}

std::size_t TCachedSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  // View caps at kMaxChunk, so a larger read that is not already held bypasses the cache entirely.
  if (out.size() > kMaxChunk && !Holds(offset, out.size())) return inner_.ReadAt(offset, out);
  const auto view = View(offset, out.size());
  if (!view.empty()) std::memcpy(out.data(), view.data(), view.size());
  return view.size();
}
