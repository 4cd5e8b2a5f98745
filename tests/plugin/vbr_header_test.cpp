// The Xing/Info and VBRI readers on built frames: where each layout puts its
// header, the frame count and byte count, and frames that must not be believed.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/engine/vbr_header.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first; for example, 1234 (0x000004D2) becomes 00 00 04 D2.
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// Only layer, version and mode are set; all other fields keep their defaults.
TFrameHeader Header(TMpegVersion version, int mode) {
  TFrameHeader h;
  h.layer = 3;
  h.version = version;
  h.mode = mode;
  return h;
}

// A 417-byte frame with a Xing-style header at `at`.
Bytes XingFrame(std::size_t at, const char* tag, std::uint32_t flags, std::uint32_t frames, std::uint32_t bytes) {
  // All 417 bytes are zero except the tag at at, followed by flags, frames and bytes as big-endian
  // words at +4, +8 and +12.
  Bytes b(417, 0);
  std::memcpy(b.data() + at, tag, 4);
  PutBe32(b, at + 4, flags);
  PutBe32(b, at + 8, frames);
  PutBe32(b, at + 12, bytes);
  return b;
}

constexpr std::int64_t kFileSize = 1'000'000;

}  // namespace

TEST(VbrHeader, XingAndInfoAtTheOffsetOfEachLayout) {
  const struct {
    TMpegVersion version;
    int mode;
    std::size_t at;
  } layouts[] = {{TMpegVersion::Mpeg1, 0, 36}, {TMpegVersion::Mpeg1, 3, 21},
                 {TMpegVersion::Mpeg2, 1, 21}, {TMpegVersion::Mpeg25, 3, 13}};
  for (const auto& l : layouts) {
    for (const char* tag : {"Xing", "Info"}) {
      // Flags 3 set both the frame-count bit and the byte-count bit, so both counts are read back.
      const auto vbr = ReadVbrHeader(XingFrame(l.at, tag, 3, 1234, 500000), Header(l.version, l.mode), kFileSize);
      ASSERT_TRUE(vbr.has_value()) << tag << " at " << l.at;
      EXPECT_EQ(vbr->Frames, 1234u);
      EXPECT_EQ(vbr->Bytes, 500000u);
      // The same bytes under another layout are no header.
      const int otherMode = l.mode == 3 ? 0 : 3;
      // Switching between mode 3 and mode 0 moves the place the reader looks, so the same tag goes
      // unseen.
      EXPECT_FALSE(ReadVbrHeader(XingFrame(l.at, tag, 3, 1234, 0), Header(l.version, otherMode), kFileSize));
    }
  }
}

TEST(VbrHeader, VbriCarriesBytesAndFrames) {
  Bytes b(417, 0);
  std::memcpy(b.data() + 36, "VBRI", 4);
  // In a VBRI header the byte count sits 10 bytes after the tag and the frame count 14 bytes after
  // it.
  PutBe32(b, 36 + 10, 400000);
  PutBe32(b, 36 + 14, 999);
  const auto vbr = ReadVbrHeader(b, Header(TMpegVersion::Mpeg1, 1), kFileSize);
  ASSERT_TRUE(vbr.has_value());
  EXPECT_EQ(vbr->Frames, 999u);
  EXPECT_EQ(vbr->Bytes, 400000u);
}

TEST(VbrHeader, CountsThatCannotBeTrueAreIgnored) {
  const TFrameHeader h = Header(TMpegVersion::Mpeg1, 0);
  // Flags 2 carry only the byte-count bit; without bit 1 there is no frame count, so there is no
  // header.
  EXPECT_FALSE(ReadVbrHeader(XingFrame(36, "Xing", 2, 1234, 0), h, kFileSize)) << "no frame count flag";
  EXPECT_FALSE(ReadVbrHeader(XingFrame(36, "Xing", 1, 0, 0), h, kFileSize)) << "zero frames";
  // One frame more than kFileSize bytes could hold at the smallest frame size.
  EXPECT_FALSE(ReadVbrHeader(XingFrame(36, "Xing", 1, kFileSize / kMinFrameBytes + 1, 0), h, kFileSize))
      << "more frames than the file can hold";
  // A byte count beyond the file keeps the header but returns Bytes as 0.
  const auto bigBytes = ReadVbrHeader(XingFrame(36, "Xing", 3, 100, kFileSize + 1), h, kFileSize);
  ASSERT_TRUE(bigBytes.has_value());
  EXPECT_EQ(bigBytes->Bytes, 0u) << "a byte count beyond the file is dropped";
  // Cut off inside the header: nothing is read past the frame's end.
  Bytes cut = XingFrame(36, "Xing", 1, 100, 0);
  // 46 bytes ends the frame two bytes into the frame-count word.
  cut.resize(36 + 10);
  EXPECT_FALSE(ReadVbrHeader(cut, h, kFileSize));
  // 20 bytes are too short to hold a tag at any of the offsets.
  EXPECT_FALSE(ReadVbrHeader(Bytes(20, 0), h, kFileSize));
  TFrameHeader layer2 = h;
  layer2.layer = 2;
  // The same valid Xing bytes in a Layer II frame are not read as a header.
  EXPECT_FALSE(ReadVbrHeader(XingFrame(36, "Xing", 1, 100, 0), layer2, kFileSize));
}
