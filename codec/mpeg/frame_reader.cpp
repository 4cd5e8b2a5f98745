/*
 * Buffers the input in 64 KiB chunks and tracks the input offset of the chunk's first byte, so
 * frame positions and seeks stay in input coordinates. ReadFrame takes four header bytes and
 * reuses the previous decoding when the word repeats. Otherwise it tries an ID3v2 skip, then
 * slides one byte at a time until Accept succeeds. Free-format headers are resolved by peeking
 * ahead for the next matching header, and the measured size is cached with its key. Bodies
 * alternate between two fixed buffers, so the previous frame's bytes stay readable after the next
 * ReadFrame.
 */
#include "codec/mpeg/frame_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kId3v2HeaderBytes = 10;

}  // namespace

TFrameReader::TFrameReader(TMpegInput& input) : input_(input), readBuffer_(kReadChunk) {
  inputSize_ = input_.Size();
}

bool TFrameReader::Rewind(std::uint64_t position) {
  readPos_ = readEnd_ = 0;
  lastHeader_ = 0;
  firstHeader_ = 0;
  framesRead_ = 0;
  freeFormatBytes_ = 0;
  freeFormatKey_ = 0;
  previousLength_ = 0;
  current_ = 0;
  // Zeroes both frame buffers so that no earlier frame's bytes can be returned as the previous
  // body.
  for (auto& b : buffers_) b.fill(0);
  header_ = TFrameHeader{};
  const bool ok = input_.Seek(position);
  bufferStart_ = ok ? position : 0;
  return ok;
}

bool TFrameReader::FillBuffer() {
  // Every byte of the current chunk has been consumed, so the next chunk starts readEnd_ bytes
  // further on.
  bufferStart_ += readEnd_;
  readPos_ = readEnd_ = 0;
  readEnd_ = input_.Read(readBuffer_.data(), readBuffer_.size());
  return readEnd_ > 0;
}

std::size_t TFrameReader::Peek(std::size_t count) {
  if (readEnd_ - readPos_ < count) {
    // Moves the unread tail to the front so that count bytes fit; callers ask for at most
    // kMaxFrameBody + 4, far below the 64 KiB buffer.
    std::memmove(readBuffer_.data(), readBuffer_.data() + readPos_, readEnd_ - readPos_);
    bufferStart_ += readPos_;
    readEnd_ -= readPos_;
    readPos_ = 0;
    while (readEnd_ < count) {
      const std::size_t n = input_.Read(readBuffer_.data() + readEnd_, readBuffer_.size() - readEnd_);
      if (n == 0) break;
      readEnd_ += n;
    }
  }
  return std::min(count, readEnd_ - readPos_);
}

bool TFrameReader::ResolveFreeFormat(std::uint32_t h, TFrameHeader& f) {
  const std::uint32_t key = h & kFreeFormatKeyMask;
  // A cached size is reused only for headers with the same sync, version, layer and sample-rate
  // bits; a different stream is measured anew.
  if (freeFormatBytes_ != 0 && key == freeFormatKey_) return ApplyFreeFormatLength(f, freeFormatBytes_);
  // The read position is right behind this header: look for the next header of
  // the same stream no further than the largest frame away.
  constexpr int kMinFreeFormatBody = 8;
  const std::size_t window = Peek(static_cast<std::size_t>(kMaxFrameBody) + 4);
  const std::uint8_t* b = readBuffer_.data() + readPos_;
  // i is the distance from the end of this header to the candidate header, so the frame spans i +
  // 4 bytes. The search starts 8 bytes on, the smallest body accepted.
  for (std::size_t i = kMinFreeFormatBody; i + 4 <= window; ++i) {
    const std::uint32_t next = (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) |
                               (std::uint32_t{b[i + 2]} << 8) | b[i + 3];
    if ((next & kFreeFormatKeyMask) != key || !IsAcceptableHeader(next)) continue;
    // The padding slot is removed so that the cached size holds for padded and unpadded frames
    // alike.
    const int unpadded = static_cast<int>(i) + 4 - (f.padding ? (f.layer == 1 ? 4 : 1) : 0);
    if (!ApplyFreeFormatLength(f, unpadded)) return false;
    freeFormatBytes_ = unpadded;
    freeFormatKey_ = key;
    return true;
  }
  return false;
}

int TFrameReader::ReadByte() {
  if (readPos_ >= readEnd_ && !FillBuffer()) return -1;
  return readBuffer_[readPos_++];
}

std::size_t TFrameReader::ReadBytes(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (readPos_ >= readEnd_ && !FillBuffer()) break;
    const std::size_t n = std::min(count - done, readEnd_ - readPos_);
    std::memcpy(out + done, readBuffer_.data() + readPos_, n);
    readPos_ += n;
    done += n;
  }
  return done;
}

bool TFrameReader::SkipBytes(std::uint64_t count) {
  const std::uint64_t inBuffer = readEnd_ - readPos_;
  if (count <= inBuffer) {
    readPos_ += count;
    return true;
  }
  // The input position just past the buffered bytes, plus what remains to skip.
  const std::uint64_t target = bufferStart_ + readEnd_ + (count - inBuffer);
  if (input_.Seek(target)) {
    bufferStart_ = target;
    readPos_ = readEnd_ = 0;
    return true;
  }
  // Inputs that cannot seek are skipped by reading.
  std::uint64_t left = count;
  while (left > 0) {
    if (readPos_ >= readEnd_ && !FillBuffer()) return false;
    const std::uint64_t n = std::min<std::uint64_t>(left, readEnd_ - readPos_);
    readPos_ += n;
    left -= n;
  }
  return true;
}

// ID3v2 (id3.org, ID3v2.4 section 3.1): 10-byte header, size as a 28-bit synchsafe
// integer excluding the header, plus a 10-byte footer when flag bit 4 is set.
bool TFrameReader::SkipId3v2(const std::uint8_t first4[4]) {
  std::uint8_t rest[kId3v2HeaderBytes - 4];
  if (ReadBytes(rest, sizeof rest) != sizeof rest) return false;
  const std::uint8_t* size = rest + 2;  // bytes 6..9 of the tag
  if ((size[0] | size[1] | size[2] | size[3]) & 0x80) return false;  // not synchsafe
  (void)first4;
  // Seven bits per byte: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257.
  std::uint64_t body = (std::uint64_t{size[0]} << 21) | (std::uint64_t{size[1]} << 14) |
                       (std::uint64_t{size[2]} << 7) | size[3];
  if (rest[1] & 0x10) body += kId3v2HeaderBytes;
  return SkipBytes(body);
}

TReadResult TFrameReader::ReadFrame() {
  std::uint8_t hb[4];
  // Captured before reading, so FramePosition points at the header and not the body.
  std::uint64_t pos = bufferStart_ + readPos_;
  if (ReadBytes(hb, 4) < 4) return TReadResult::End;
  std::uint32_t h = (std::uint32_t{hb[0]} << 24) | (std::uint32_t{hb[1]} << 16) |
                    (std::uint32_t{hb[2]} << 8) | hb[3];
  TFrameHeader f;
  // A header word equal to the last accepted one reuses that decoding, free-format length
  // included, without decoding or looking ahead again.
  if (h == lastHeader_ && lastHeader_ != 0) {
    f = header_;
  } else if (!Accept(h, f)) {
    if (hb[0] == 'I' && hb[1] == 'D' && hb[2] == '3' && SkipId3v2(hb)) {
      pos = bufferStart_ + readPos_;
      if (ReadBytes(hb, 4) < 4) return TReadResult::End;
      h = (std::uint32_t{hb[0]} << 24) | (std::uint32_t{hb[1]} << 16) |
          (std::uint32_t{hb[2]} << 8) | hb[3];
    }
    bool found = Accept(h, f);
    // Each shift drops the oldest byte and appends the next one, so at most kMaxSyncShifts bytes
    // are scanned before NoSync.
    for (int shift = 0; !found && shift < kMaxSyncShifts; ++shift) {
      const int c = ReadByte();
      if (c < 0) return TReadResult::End;
      h = (h << 8) | static_cast<std::uint32_t>(c);
      ++pos;
      found = Accept(h, f);
    }
    if (!found) return TReadResult::NoSync;
  }
  if (firstHeader_ == 0) firstHeader_ = h;
  lastHeader_ = h;

  // Read the body into the other buffer; the previous frame stays in its buffer.
  const int next = current_ ^ 1;
  auto& buf = buffers_[next];
  const std::size_t got = ReadBytes(buf.data(), static_cast<std::size_t>(f.bodyLength));
  // End only when no body byte arrived; a partial body is still returned as a frame.
  if (got == 0 && f.bodyLength > 0) return TReadResult::End;
  // Short read: zero padding up to the frame's length, and the 8 bytes past it that
  // bit readers may peek at. Bytes further on are never read for this frame.
  const std::size_t padEnd = std::min(buf.size(), static_cast<std::size_t>(f.bodyLength) + 8);
  if (got < padEnd) std::memset(buf.data() + got, 0, padEnd - got);
  // Read before header_ is replaced, so it is the length of the body now in PreviousBody.
  previousLength_ = header_.bodyLength;
  current_ = next;
  header_ = f;
  framePosition_ = pos;
  ++framesRead_;
  return TReadResult::Frame;
}
