#pragma once
// Byte streams: the abstraction the database file and the playlists read and
// write through. Offsets and sizes are 64-bit.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Stream failures. EFOpenError/EFCreateError: the file could not be opened or
// created; EReadError/EWriteError: short or failed transfer.
class EStreamError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Transfers up to `count` bytes; returns how many moved (fewer at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Returns the new position; throws EStreamError when the stream cannot go there.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();

  // Exactly `count` bytes or EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);

  // Copies `count` bytes (-1: up to the end) from `source`'s position; returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count = -1);
};

enum class TFileMode {
  fmOpenRead,       // an existing file, read only
  fmOpenReadWrite,  // an existing file, read and write
  fmCreate          // created or emptied, read and write
};

class TFileStream final : public TStream {
public:
  // Throws EFOpenError (or EFCreateError for fmCreate) with the file name and reason.
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size);
  // Flushes the file's data to the disk (fsync).
  void Sync();

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_; }

private:
  std::string fileName_;
  int fd_ = -1;
};

class TMemoryStream final : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size);
  void Clear();

  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  const std::uint8_t* Memory() const { return data_.data(); }

private:
  std::vector<std::uint8_t> data_;
  std::uint64_t position_ = 0;
};
