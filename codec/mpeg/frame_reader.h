#pragma once
// Finds and reads MPEG audio frames from a TMpegInput: skips a leading ID3v2 block,
// searches byte-wise for an acceptable header (at most kMaxSyncShifts shifts), and
// reads each frame's body into one of two buffers used alternately. A free-format
// stream's frame size is the distance from its first header to the next header
// of the same stream, taken once and kept for the frames that follow.

#include <array>
#include <cstdint>
#include <vector>

#include "codec/mpeg/frame_header.h"
#include "codec/mpeg/mpeg_input.h"

enum class TReadResult { Frame, NoSync, End };

inline constexpr int kMaxSyncShifts = 131071;
// Frame buffers hold the largest body plus zero padding for bit readers.
inline constexpr int kFrameBufferBytes = kMaxFrameBody + 8;

class TFrameReader {
public:
  explicit TFrameReader(TMpegInput& input);
  TFrameReader(const TFrameReader&) = delete;
  TFrameReader& operator=(const TFrameReader&) = delete;

  // Reads the next frame. Throws EMpegDecoderException on a read error.
  TReadResult ReadFrame();

  const TFrameHeader& Header() const { return header_; }
  // The current frame's body (bytes after the header) and the previous one.
  const std::uint8_t* Body() const { return buffers_[current_].data(); }
  const std::uint8_t* PreviousBody() const { return buffers_[current_ ^ 1].data(); }
  int PreviousBodyLength() const { return previousLength_; }
  bool HaveFirstHeader() const { return firstHeader_ != 0; }
  std::uint32_t FirstHeader() const { return firstHeader_; }
  std::uint64_t FramesRead() const { return framesRead_; }
  // Byte position of the current frame's header.
  std::uint64_t FramePosition() const { return framePosition_; }
  std::int64_t InputSize() const { return inputSize_; }

  // Resets the reading state and moves to byte `position`; false when the input
  // cannot seek there.
  bool Rewind(std::uint64_t position = 0);

private:
  bool FillBuffer();
  // Makes up to `count` bytes from the read position available without consuming
  // them; returns how many are.
  std::size_t Peek(std::size_t count);
  // Gives a free-format header its length; false when no frame size can be found
  // for it (the header is then taken for a false sync).
  bool ResolveFreeFormat(std::uint32_t h, TFrameHeader& f);
  bool Accept(std::uint32_t h, TFrameHeader& f) {
    return DecodeFrameHeader(h, f) && (!f.freeFormat || ResolveFreeFormat(h, f));
  }
  int ReadByte();  // -1 at the end
  std::size_t ReadBytes(std::uint8_t* out, std::size_t count);
  bool SkipBytes(std::uint64_t count);
  bool SkipId3v2(const std::uint8_t first4[4]);

  TMpegInput& input_;
  std::int64_t inputSize_ = -1;
  std::vector<std::uint8_t> readBuffer_;
  std::size_t readPos_ = 0, readEnd_ = 0;
  std::uint64_t bufferStart_ = 0;  // input position of readBuffer_[0]

  std::array<std::array<std::uint8_t, kFrameBufferBytes>, 2> buffers_{};
  int current_ = 0;
  int previousLength_ = 0;
  TFrameHeader header_;
  std::uint32_t lastHeader_ = 0;
  std::uint32_t firstHeader_ = 0;
  std::uint64_t framesRead_ = 0;
  std::uint64_t framePosition_ = 0;
  // Free format: the unpadded frame size in bytes (0 unknown) and the header bits
  // of the stream it was measured on.
  int freeFormatBytes_ = 0;
  std::uint32_t freeFormatKey_ = 0;
};
