#pragma once
// zlib streams (RFC 1950: deflate with the zlib header and Adler-32 check).
// TCompressionStream compresses what is written to it into a destination
// stream; TDecompressionStream inflates a source stream as it is read.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "toolsapi/streams.h"

// zlib failures. Not stream errors: corrupt data is a different failure than a
// file that ends too early (which Read reports as a short read).
class EZlibError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class ECompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
};

enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

// Maps a stored level number (0 none, 1 fastest, 2 default, 3 maximum) to its
// level; other numbers give clDefault.
TCompressionLevel CompressionLevelFromNumber(int number);

class TCompressionStream final : public TStream {
public:
  TCompressionStream(TCompressionLevel level, TStream& dest);
  // Finishes the stream when Finish() was not called; errors are lost there,
  // so writers that must know call Finish() themselves.
  ~TCompressionStream() override;

  std::size_t Write(const void* buffer, std::size_t count) override;
  // Writes the rest of the compressed data and the check value; later writes fail.
  void Finish();

  // Not readable.
  std::size_t Read(void* buffer, std::size_t count) override;
  // Only the position (bytes written so far) can be asked: Seek(0, soCurrent).
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(totalIn_); }

private:
  struct TState;
  void Deflate(int flush);

  TStream& dest_;
  std::unique_ptr<TState> state_;
  std::vector<std::uint8_t> out_;
  std::uint64_t totalIn_ = 0;
  bool finished_ = false;
};

class TDecompressionStream final : public TStream {
public:
  // Decompresses from `source`'s current position on.
  explicit TDecompressionStream(TStream& source);
  ~TDecompressionStream() override;

  // Returns fewer bytes than asked only at the end of the data; Truncated()
  // then tells whether the compressed data stopped before its proper end.
  // Throws EDecompressionError for corrupt data.
  std::size_t Read(void* buffer, std::size_t count) override;
  // Forward by reading and discarding; to 0 by starting over. Nothing else.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Not writable.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Size() override;

  bool Truncated() const { return truncated_; }
  bool AtEnd() const { return ended_ || truncated_; }

private:
  struct TState;
  void Restart();

  TStream& source_;
  std::int64_t sourceStart_;
  std::unique_ptr<TState> state_;
  std::vector<std::uint8_t> in_;
  std::uint64_t position_ = 0;
  bool ended_ = false;
  bool truncated_ = false;
};
