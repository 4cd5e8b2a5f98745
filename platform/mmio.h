#pragma once
// RIFF chunk access in the manner of the Windows multimedia file functions
// (mmioDescend, mmioAscend, mmioCreateChunk): chunks are a four-character id, a
// 32-bit little-endian size and the data, padded to an even length; "RIFF" and
// "LIST" chunks begin their data with a form type and hold further chunks.
//
// The reader works over a bounded random-access source and trusts no size: a
// chunk that reaches past its parent or the end of the source ends a search.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using TFourCC = std::uint32_t;

// Four bytes, the first one lowest, as the multimedia functions build them.
constexpr TFourCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<TFourCC>(static_cast<std::uint8_t>(a)) |
         (static_cast<TFourCC>(static_cast<std::uint8_t>(b)) << 8) |
         (static_cast<TFourCC>(static_cast<std::uint8_t>(c)) << 16) |
         (static_cast<TFourCC>(static_cast<std::uint8_t>(d)) << 24);
}

inline constexpr TFourCC kFourCCRiff = MakeFourCC('R', 'I', 'F', 'F');
inline constexpr TFourCC kFourCCList = MakeFourCC('L', 'I', 'S', 'T');
inline constexpr TFourCC kFourCCWave = MakeFourCC('W', 'A', 'V', 'E');
inline constexpr TFourCC kFourCCFmt = MakeFourCC('f', 'm', 't', ' ');
inline constexpr TFourCC kFourCCData = MakeFourCC('d', 'a', 't', 'a');

// Chunk header: id and size; RIFF and LIST add the form type.
inline constexpr std::uint32_t kChunkHeaderSize = 8;
inline constexpr std::uint32_t kFormTypeSize = 4;
// RIFF sizes are 32 bit: no chunk and no RIFF file may exceed this.
inline constexpr std::uint64_t kMaxRiffChunkSize = 0xFFFFFFFFull;
// A search looks at no more chunks than this; a file with more ends the walk.
inline constexpr std::size_t kMaxChunksPerSearch = 65536;

// Raised by the writer (and the file source) with a German message.
class EMMIOError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  EMMIOError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
  // errno of the system call that failed; 0 when none did.
  int Error() const { return error_; }

private:
  int error_ = 0;
};

// Random-access bytes for the reader.
class TMMIOSource {
public:
  virtual ~TMMIOSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to out.size() bytes at `offset`; fewer only at the end or on a read error.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class TMMIOMemorySource final : public TMMIOSource {
public:
  explicit TMMIOMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
  std::span<const std::uint8_t> bytes_;
};

// A regular file opened for reading; its size is taken at opening.
class TMMIOFileSource final : public TMMIOSource {
public:
  TMMIOFileSource() = default;
  ~TMMIOFileSource() override;
  TMMIOFileSource(const TMMIOFileSource&) = delete;
  TMMIOFileSource& operator=(const TMMIOFileSource&) = delete;

  // False when the file cannot be opened or is not a regular file.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

struct TMMChunk {
  TFourCC Id = 0;
  std::uint32_t Size = 0;       // declared data size, form type included
  TFourCC FormType = 0;         // RIFF and LIST only
  std::uint64_t DataOffset = 0;  // first data byte (the form type of RIFF and LIST)
  // Data bytes that actually lie inside the parent and the source; below Size
  // for a truncated chunk.
  std::uint64_t Available = 0;

  bool Truncated() const { return Available < Size; }
  // Offset behind the chunk and its pad byte.
  std::uint64_t End() const { return DataOffset + Size + (Size & 1u); }
};

enum class TMMIOFind {
  Chunk,  // the next chunk whose id is the one asked for
  Riff,   // the next "RIFF" chunk of the form type asked for
  List    // the next "LIST" chunk of the form type asked for
};

class TMMIOReader {
public:
  explicit TMMIOReader(TMMIOSource& source) : source_(source) {}

  // Searches from the current position, inside `parent` when given, for the chunk
  // that `find` and `id` describe; on success `chunk` describes it and the
  // position is at its data (behind the form type for RIFF and LIST). A chunk
  // that does not match is skipped with its pad byte; when its size reaches past
  // the parent or the source, or more than kMaxChunksPerSearch chunks were seen,
  // the search fails. On failure the position is unspecified.
  bool Descend(TMMChunk& chunk, const TMMChunk* parent, TMMIOFind find, TFourCC id);
  // Moves behind `chunk` and its pad byte; false when that lies past the source.
  bool Ascend(const TMMChunk& chunk);

  // Reads from the current position and advances; fewer bytes at the end.
  std::size_t Read(std::span<std::uint8_t> out);
  std::uint64_t Position() const { return pos_; }
  void Seek(std::uint64_t pos) { pos_ = pos; }
  std::uint64_t Size() const { return source_.Size(); }

private:
  TMMIOSource& source_;
  std::uint64_t pos_ = 0;
};

// Writes a RIFF file chunk by chunk: CreateChunk opens a chunk, Write appends to
// the innermost open chunk, Ascend patches its size and adds the pad byte. The
// destructor closes what is still open; Close reports errors.
class TMMIOWriter {
public:
  // `maxRiffSize` lowers the 32-bit limit (for tests).
  explicit TMMIOWriter(std::uint64_t maxRiffSize = kMaxRiffChunkSize) : maxSize_(maxRiffSize) {}
  ~TMMIOWriter();
  TMMIOWriter(const TMMIOWriter&) = delete;
  TMMIOWriter& operator=(const TMMIOWriter&) = delete;

  // Creates (or truncates) the file. Raises EMMIOError.
  void Create(const std::string& path);
  // Opens a chunk; RIFF and LIST chunks take a form type.
  void CreateChunk(TFourCC id, TFourCC formType = 0);
  // Raises EMMIOError when the data would take the file past the 32-bit RIFF
  // limit; nothing is written then.
  void Write(std::span<const std::uint8_t> bytes);
  void Ascend();
  // Writes out what is buffered and patches the size of every open chunk with
  // what it holds so far (no pad byte), so that the file reads as written.
  void UpdateSizes();
  // Ascends every open chunk, flushes and closes the file.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  // Bytes written so far (the file's length once flushed).
  std::uint64_t Position() const { return pos_; }
  std::size_t OpenChunks() const { return open_.size(); }

private:
  struct TOpenChunk {
    std::uint64_t SizeOffset;
    std::uint64_t DataOffset;
  };
  void Append(std::span<const std::uint8_t> bytes);
  void Flush();
  void PatchAt(std::uint64_t offset, std::uint32_t value);
  [[noreturn]] void Fail(const char* what);

  std::uint64_t maxSize_;
  int fd_ = -1;
  std::string path_;
  std::uint64_t pos_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::vector<TOpenChunk> open_;
};

// "fmt " chunk sizes: the 16-byte PCM record (WAVEFORMAT plus bits per sample),
// or the 18-byte WAVEFORMATEX with extra size 0 that some writers use.
inline constexpr std::uint32_t kWaveFmtPcmSize = 16;
inline constexpr std::uint32_t kWaveFmtExSize = 18;

// When the sizes in the header are brought up to date.
enum class TWaveSizes {
  OnClose,         // once, on Close (or in the destructor)
  AfterEveryBlock  // also after every WriteSamples: a file cut off by a crash still reads
};

// A PCM WAVE file: RIFF "WAVE" with a "fmt " chunk and a "data" chunk whose sizes
// are patched on Close (or in the destructor), or after every block.
class TWaveFileWriter {
public:
  struct TFormat {
    std::uint16_t FormatTag = 1;  // WAVE_FORMAT_PCM
    std::uint16_t Channels = 2;
    std::uint32_t SamplesPerSec = 44100;
    std::uint16_t BitsPerSample = 16;
  };

  explicit TWaveFileWriter(std::uint64_t maxRiffSize = kMaxRiffChunkSize) : writer_(maxRiffSize) {}
  ~TWaveFileWriter() = default;
  TWaveFileWriter(const TWaveFileWriter&) = delete;
  TWaveFileWriter& operator=(const TWaveFileWriter&) = delete;

  // Raises EMMIOError (also for a format without channels, rate or bits, and for
  // a "fmt " size other than kWaveFmtPcmSize and kWaveFmtExSize).
  void Create(const std::string& path, const TFormat& format, std::uint32_t fmtSize = kWaveFmtPcmSize,
              TWaveSizes sizes = TWaveSizes::OnClose);
  void WriteSamples(std::span<const std::uint8_t> bytes) {
    writer_.Write(bytes);
    if (sizes_ == TWaveSizes::AfterEveryBlock) writer_.UpdateSizes();
  }
  void Close() { writer_.Close(); }
  bool IsOpen() const { return writer_.IsOpen(); }
  std::uint64_t DataBytes() const { return writer_.Position() - dataStart_; }

private:
  TMMIOWriter writer_;
  std::uint64_t dataStart_ = 0;
  TWaveSizes sizes_ = TWaveSizes::OnClose;
};
