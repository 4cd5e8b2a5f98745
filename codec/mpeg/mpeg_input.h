#pragma once
// The byte source a decoder reads MPEG audio from: a file, or callbacks that a
// host supplies (the plug-in's input callbacks, a fuzzer's byte span).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// Raised on a read error of the input (not on its end). Carries a German message.
class EMpegDecoderException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TMpegInput {
public:
  virtual ~TMpegInput() = default;
  // Reads up to `count` bytes; returns how many were read, 0 at the end.
  // Throws EMpegDecoderException on a read error.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Moves to an absolute byte position; false when that is not possible.
  virtual bool Seek(std::uint64_t position) = 0;
  // Total size in bytes, or -1 when unknown.
  virtual std::int64_t Size() = 0;
};

// Reads a file. Throws EMpegDecoderException when it cannot be opened.
class TMpegFileInput final : public TMpegInput {
public:
  explicit TMpegFileInput(const std::string& fileName);
  ~TMpegFileInput() override;
  TMpegFileInput(const TMpegFileInput&) = delete;
  TMpegFileInput& operator=(const TMpegFileInput&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  bool Seek(std::uint64_t position) override;
  std::int64_t Size() override;

private:
  std::FILE* file_ = nullptr;
  std::string fileName_;
};

// Forwards to host callbacks. A missing Seek makes seeking fail; a missing Size
// reports an unknown size.
class TMpegCallbackInput final : public TMpegInput {
public:
  using TReadFn = std::function<std::size_t(void* buffer, std::size_t count)>;
  using TSeekFn = std::function<bool(std::uint64_t position)>;
  using TSizeFn = std::function<std::int64_t()>;

  TMpegCallbackInput(TReadFn read, TSeekFn seek, TSizeFn size)
      : read_(std::move(read)), seek_(std::move(seek)), size_(std::move(size)) {}

  std::size_t Read(void* buffer, std::size_t count) override {
    if (!read_) return 0;
    const std::size_t got = read_(buffer, count);
    return got > count ? count : got;
  }
  bool Seek(std::uint64_t position) override { return seek_ ? seek_(position) : false; }
  std::int64_t Size() override { return size_ ? size_() : -1; }

private:
  TReadFn read_;
  TSeekFn seek_;
  TSizeFn size_;
};
