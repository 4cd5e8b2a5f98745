/*
 * Implements the RIFF reader and writer, with two byte sources. TMMIOReader reads from a memory
 * span or from a regular file read by offset, and walks chunk headers from its position pos_,
 * bounded by the parent chunk and the source size. TMMIOWriter appends through a 64 KiB buffer and
 * keeps a stack of open chunks; it patches their size fields in place by offset once the buffer is
 * flushed. Every write failure closes the file and raises EMMIOError. TWaveFileWriter validates
 * the format, writes and closes the "fmt " chunk, and leaves "data" open for samples, so Create
 * must precede any sample write.
 */
#include "platform/mmio.h"

#include "platform/byteorder.h"
#include "platform/filesync.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// Append flushes before the buffer would grow past this; a single span of this size or more
// bypasses the buffer.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

}  // namespace

// --- sources ---

std::size_t TMMIOMemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return 0;
  // The minimum is taken in 64 bits before narrowing: 10 bytes, offset 7 and 8 asked gives 3
  // copied.
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  if (n > 0) std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

TMMIOFileSource::~TMMIOFileSource() { Close(); }

bool TMMIOFileSource::Open(const std::string& path) {
  Close();
  int fd;
  // Retries only when a signal interrupted the open.
  do {
    // O_NONBLOCK: never wait for the writer of a FIFO; regular files ignore it.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st{};
  // FIFOs, devices and directories are refused, so st_size is the byte count that ReadAt bounds
  // against.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The size is fixed here, and ReadAt never reads past it even if the file grows later.
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void TMMIOFileSource::Close() {
  // std::exchange sets fd_ to -1 first, so calling Close again does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  size_ = 0;
}

std::size_t TMMIOFileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (fd_ < 0 || offset >= size_) return 0;
  // Clamps the request to the bytes before size_: size 100, offset 90 and 16 asked reads 10.
  out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset)));
  const std::int64_t done = PReadFully(fd_, offset, out);
  // A read error reports zero bytes, which the reader treats like the end of data.
  return done < 0 ? 0 : static_cast<std::size_t>(done);
}

// --- reader ---

bool TMMIOReader::Descend(TMMChunk& chunk, const TMMChunk* parent, TMMIOFind find, TFourCC id) {
  std::uint64_t limit = source_.Size();
  // Children cannot reach past the parent's data end, even when the source is longer.
  if (parent != nullptr) limit = std::min(limit, parent->DataOffset + parent->Size);
  // For Riff and List, `id` is the wanted form type and the chunk id is fixed; for Chunk, `id` is
  // the chunk id itself.
  const TFourCC wantId = find == TMMIOFind::Riff ? kFourCCRiff : find == TMMIOFind::List ? kFourCCList : id;

  for (std::size_t seen = 0; seen < kMaxChunksPerSearch; ++seen) {
    // The pos_ > limit test comes first so the subtraction cannot wrap; fewer than 8 bytes left
    // ends the search.
    if (pos_ > limit || limit - pos_ < kChunkHeaderSize) return false;
    std::array<std::uint8_t, kChunkHeaderSize + kFormTypeSize> head{};
    if (source_.ReadAt(pos_, std::span(head).first(kChunkHeaderSize)) != kChunkHeaderSize) return false;
    TMMChunk found;
    found.Id = LoadLE32(head.data());
    found.Size = LoadLE32(head.data() + 4);
    found.DataOffset = pos_ + kChunkHeaderSize;
    // Clipped to the bound: limit 100, DataOffset 60 and Size 80 gives Available 40, so the chunk
    // is Truncated.
    found.Available = std::min<std::uint64_t>(found.Size, limit - found.DataOffset);

    const bool isForm = found.Id == kFourCCRiff || found.Id == kFourCCList;
    // The form type is read only when 4 data bytes exist; otherwise FormType stays 0.
    if (isForm && found.Available >= kFormTypeSize &&
        source_.ReadAt(found.DataOffset, std::span(head).subspan(kChunkHeaderSize)) == kFormTypeSize)
      found.FormType = LoadLE32(head.data() + kChunkHeaderSize);

    // A RIFF or LIST chunk of the wrong form type is skipped like any other chunk.
    const bool match = found.Id == wantId && (find == TMMIOFind::Chunk || (isForm && found.Available >= kFormTypeSize &&
                                                                          found.FormType == id));
    if (match) {
      chunk = found;
      // Leaves the position at the children, so a following Descend with this chunk as parent
      // searches inside it.
      pos_ = found.DataOffset + (find == TMMIOFind::Chunk ? 0 : kFormTypeSize);
      return true;
    }
    // A chunk that claims more than is left cannot be skipped: the walk ends.
    if (found.Truncated()) return false;
    // End adds the pad byte: Size 5 at DataOffset 20 puts the next header at 26.
    pos_ = found.End();
  }
  return false;
}

bool TMMIOReader::Ascend(const TMMChunk& chunk) {
  const std::uint64_t end = chunk.End();
  // Clamping to the end makes later reads return nothing.
  if (end > source_.Size()) {
    pos_ = source_.Size();
    return false;
  }
  pos_ = end;
  return true;
}

std::size_t TMMIOReader::Read(std::span<std::uint8_t> out) {
  const std::size_t n = source_.ReadAt(pos_, out);
  pos_ += n;
  return n;
}

// --- writer ---

TMMIOWriter::~TMMIOWriter() {
  try {
    Close();
  } catch (const EMMIOError&) {
    // A destructor cannot report; Close() is the call that reports errors.
  }
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void TMMIOWriter::Create(const std::string& path) {
  // An open file is closed first, with its chunks ascended; this may throw.
  if (fd_ >= 0) Close();
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // The errno of the failed open travels with the exception.
  if (fd < 0) throw EMMIOError("Datei kann nicht angelegt werden: " + path, errno);
  fd_ = fd;
  path_ = path;
  pos_ = 0;
  buffer_.clear();
  buffer_.reserve(kWriteBufferSize);
  open_.clear();
}

void TMMIOWriter::CreateChunk(TFourCC id, TFourCC formType) {
  std::array<std::uint8_t, kChunkHeaderSize + kFormTypeSize> head{};
  StoreLE32(head.data(), id);
  const bool isForm = id == kFourCCRiff || id == kFourCCList;
  if (isForm) StoreLE32(head.data() + kChunkHeaderSize, formType);
  const std::size_t n = isForm ? head.size() : kChunkHeaderSize;
  Write(std::span(head).first(n));
  // pos_ is now behind the header: a form header written at 12 ends at 24, giving SizeOffset 16
  // and DataOffset 20, so the form type counts as data.
  open_.push_back({pos_ - n + 4, pos_ - n + kChunkHeaderSize});
}

void TMMIOWriter::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw EMMIOError("RIFF-Datei ist nicht geöffnet");
  // Room for one pad byte per open chunk must remain below the 32-bit limit.
  const std::uint64_t base = open_.empty() ? 0 : open_.front().DataOffset;
  // One pad byte per open chunk plus one. With maxSize_ 100, base 8, pos_ 90 and 3 open chunks,
  // writing 7 bytes gives 82+7+4=93 and passes; 15 gives 101 and throws.
  const std::uint64_t reserve = open_.size() + 1;
  if (bytes.size() > maxSize_ || pos_ - base + bytes.size() + reserve > maxSize_)
    throw EMMIOError("RIFF-Datei zu groß (höchstens 4 GiB): " + path_);
  Append(bytes);
}

void TMMIOWriter::Ascend() {
  if (open_.empty()) return;
  const TOpenChunk chunk = open_.back();
  open_.pop_back();
  // The size excludes the pad byte, which the size field never counts.
  const std::uint64_t size = pos_ - chunk.DataOffset;
  if ((size & 1u) != 0) {
    const std::uint8_t pad = 0;
    Append(std::span(&pad, 1));
  }
  // The header may still be buffered; flushing first keeps a later flush from overwriting the
  // patched size.
  Flush();
  PatchAt(chunk.SizeOffset, static_cast<std::uint32_t>(size));
}

void TMMIOWriter::UpdateSizes() {
  if (fd_ < 0) return;
  Flush();
  // Each size is patched with its data so far; a later Ascend overwrites it with the final value.
  for (const TOpenChunk& chunk : open_) PatchAt(chunk.SizeOffset, static_cast<std::uint32_t>(pos_ - chunk.DataOffset));
}

void TMMIOWriter::Close() {
  if (fd_ < 0) return;
  while (!open_.empty()) Ascend();
  Flush();
  const int fd = std::exchange(fd_, -1);
  // fd_ is cleared before close, so Fail finds nothing left to close and only throws.
  if (::close(fd) != 0) Fail("Schreibfehler");
}

void TMMIOWriter::Append(std::span<const std::uint8_t> bytes) {
  // Flushing first keeps buffered bytes ahead of the new ones in the file.
  if (buffer_.size() + bytes.size() > kWriteBufferSize) Flush();
  if (bytes.size() >= kWriteBufferSize) {
    if (!WriteFully(fd_, bytes)) Fail("Schreibfehler");
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  // pos_ counts buffered bytes too, so it is the file offset the chunk bookkeeping uses.
  pos_ += bytes.size();
}

void TMMIOWriter::Flush() {
  if (!WriteFully(fd_, buffer_)) Fail("Schreibfehler");
  buffer_.clear();
}

void TMMIOWriter::PatchAt(std::uint64_t offset, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  StoreLE32(bytes.data(), value);
  if (!PWriteFully(fd_, offset, bytes)) Fail("Schreibfehler");
}

void TMMIOWriter::Fail(const char* what) {
  // Saved first because the cleanup below may change errno.
  const int error = errno;
  // A failed file is closed at once and its chunks forgotten: nothing more is
  // written or patched into it.
  open_.clear();
  buffer_.clear();
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  throw EMMIOError(std::string(what) + ": " + path_, error);
}

// --- WAVE writer ---

void TWaveFileWriter::Create(const std::string& path, const TFormat& format, std::uint32_t fmtSize,
                             TWaveSizes sizes) {
  if (format.Channels == 0 || format.SamplesPerSec == 0 || format.BitsPerSample == 0 ||
      (fmtSize != kWaveFmtPcmSize && fmtSize != kWaveFmtExSize))
    throw EMMIOError("Ungültiges Wave-Format: " + path);
  // Bits round up to whole bytes: 2 channels of 12 bits make 4 bytes per frame, and at 44100 Hz
  // that is 176400 average bytes.
  const std::uint32_t bytesPerFrame = format.Channels * ((format.BitsPerSample + 7u) / 8u);
  const std::uint64_t avgBytes = std::uint64_t{bytesPerFrame} * format.SamplesPerSec;
  // These values go into 16-bit and 32-bit fields.
  if (bytesPerFrame > 0xFFFFu || avgBytes > 0xFFFFFFFFu) throw EMMIOError("Ungültiges Wave-Format: " + path);

  // WAVEFORMATEX, without the extra-size field or with extra size 0.
  std::array<std::uint8_t, kWaveFmtExSize> fmt{};
  StoreLE16(fmt.data(), format.FormatTag);
  StoreLE16(fmt.data() + 2, format.Channels);
  StoreLE32(fmt.data() + 4, format.SamplesPerSec);
  StoreLE32(fmt.data() + 8, static_cast<std::uint32_t>(avgBytes));
  StoreLE16(fmt.data() + 12, static_cast<std::uint16_t>(bytesPerFrame));
  StoreLE16(fmt.data() + 14, format.BitsPerSample);

  writer_.Create(path);
  writer_.CreateChunk(kFourCCRiff, kFourCCWave);
  writer_.CreateChunk(kFourCCFmt);
  writer_.Write(std::span(fmt).first(fmtSize));
  writer_.Ascend();
  writer_.CreateChunk(kFourCCData);
  // DataBytes subtracts this first sample offset.
  dataStart_ = writer_.Position();
  sizes_ = sizes;
  // Patching at once lets even a file with no samples read as a valid WAVE.
  if (sizes_ == TWaveSizes::AfterEveryBlock) writer_.UpdateSizes();
}
