#pragma once
// The MPEG audio frame header decoder: format fields, constant-bitrate figures,
// and the Xing and VBRI variable-bitrate headers.

#include <cstdint>
#include <string>

#include "metadata/bytesource.h"
#include "metadata/id3tag.h"
#include "metadata/tagreaderror.h"

// What the header decoder left behind, for the property view. One record per
// thread (not per process): tags may be read on worker threads, and each reader
// then sees the figures of its own last decoded header.
struct TMpegDebugData {
  std::int32_t FrameLength = -1;
  std::int32_t FrameCount = -1;
  std::int32_t HeaderPos = -1;  // byte position of the first frame
  std::uint8_t VbrQuality = 0;
  std::string VbrName;  // "Xing", "FhG (VBRI)" or empty
  // Why the last ReadID3Tag in this thread gave the reset record; None otherwise.
  TTagReadFailure LastFailure = TTagReadFailure::None;
};
extern thread_local TMpegDebugData TDebugData;

// Bytes the decoder reads at the frame position; a frame closer to the end of
// the file than this fails the read.
inline constexpr std::size_t kMpegHeaderReadSize = 256;

// Decodes the frame header at `position` into the format part of `tag` and into
// TDebugData. Raises ETagRead when the file holds fewer than 256 bytes there. A
// variable-bitrate header that counts 0 frames is ignored.
void DecodeMpegHeader(TByteSource& source, std::uint64_t position, TID3Tag& tag, std::uint64_t fileSize);

// True when b0, b1 start an MPEG frame: 0xFF, then the top three bits set.
constexpr bool IsMpegSync(std::uint8_t b0, std::uint8_t b1) { return b0 == 0xFF && (b1 & 0xE0) == 0xE0; }
