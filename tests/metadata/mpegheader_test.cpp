/*
 * Checks the MPEG audio header decoder on files built from THeader values, where the first frame's
 * four header bytes are followed by zeros or by a Xing or VBRI block. Each Decode zeroes a record,
 * runs DecodeMpegHeader at offset 0 and returns frame length, bitrate, sample rate, channel mode,
 * emphasis and format text. TDebugData is shared state that keeps the figures of the latest
 * decode, so each check reads it right after the call it is testing. ReadBytes runs the whole
 * reading path and shows how a VBR block, a file that is too short and an ID3v1 tag affect the
 * final record.
 */
#include <gtest/gtest.h>

#include "metadata/mpegheader.h"
#include "metadata/readid3tag.h"
#include "support/mpegfixtures.h"

using namespace fixtures;

namespace {

// Decodes the header at 0 of `bytes` into a defaults record.
TID3Tag Decode(const Bytes& bytes) {
  TMemorySource source(bytes);
  TID3Tag tag;
  ZeroID3Tag(false, tag, -1);
  // The file length passed in is the buffer's size, so nothing outside the given bytes counts as
  // part of the file.
  DecodeMpegHeader(source, 0, tag, bytes.size());
  return tag;
}

Bytes WithHeader(const THeader& h, std::size_t size) {
  // Everything after the header stays zero, so there is neither a second frame's sync word nor a
  // VBR block to find.
  Bytes b(size, 0);
  const auto header = HeaderBytes(h);
  std::copy(header.begin(), header.end(), b.begin());
  return b;
}

// A first frame carrying a variable-bitrate header at `offset`, followed by frames.
Bytes VbrFile(const THeader& h, std::size_t frameLength, std::size_t offset, const char* id) {
  // Eight frames are built, then the first frame is blanked after its 4-byte header. Only the ID
  // at offset remains, while the next frame's sync at frameLength stays in place.
  Bytes b = Frames(h, frameLength, 8);
  std::fill(b.begin() + 4, b.begin() + static_cast<long>(frameLength), 0);
  std::copy(id, id + 4, b.begin() + static_cast<long>(offset));
  return b;
}

}  // namespace

TEST(MpegHeader, ConstantBitrateFrameLengths) {
  THeader h;  // MPEG 1 Layer III, 128 kbit/s, 44100 Hz
  // 144 * 128000 / 44100 = 417.96, which is truncated to 417. The padding bit adds one byte,
  // giving 418.
  EXPECT_EQ(Decode(WithHeader(h, 1000)).FrameLength, 417);
  h.Padding = true;
  EXPECT_EQ(Decode(WithHeader(h, 1000)).FrameLength, 418);
  THeader m2{.Version = 2, .Layer = 1, .BitrateIndex = 8, .RateIndex = 0};  // 64 kbit/s, 22050 Hz
  const TID3Tag t = Decode(WithHeader(m2, 1000));
  // MPEG 2 Layer III uses 72 instead of 144: 72 * 64000 / 22050 = 208.98, which becomes 208.
  EXPECT_EQ(t.FrameLength, 208);
  EXPECT_EQ(t.Bitrate, 64);
  EXPECT_EQ(t.SampleRate, 22050);
  EXPECT_EQ(t.FormatText, "MPEG 2.0 Layer III");
  THeader l1{.Version = 3, .Layer = 3, .BitrateIndex = 12, .RateIndex = 1, .Padding = true};  // 384 kbit/s, 48 kHz
  const TID3Tag t1 = Decode(WithHeader(l1, 1000));
  // For Layer I, 48 * 384000 / 48000 = 384, and the padding adds one 4-byte slot, giving 388.
  EXPECT_EQ(t1.FrameLength, 48 * 384 * 1000 / 48000 + 4);
  EXPECT_EQ(t1.FormatText, "MPEG 1.0 Layer I");
}

TEST(MpegHeader, ConstantBitrateLengthAndDebugData) {
  const TID3Tag t = Decode(WithHeader(THeader{}, 4000148));
  // 4,000,000 bytes at 128 kbit/s give 4000000 * 8 / 128000 = 250 seconds.
  EXPECT_EQ(t.Length, 250);
  EXPECT_EQ(t.Bitrate, 128);
  EXPECT_EQ(TDebugData.HeaderPos, 0);
  EXPECT_EQ(TDebugData.FrameLength, 417);
  EXPECT_EQ(TDebugData.FrameCount, 4000000 / 417);
  EXPECT_EQ(TDebugData.VbrName, "");
}

TEST(MpegHeader, FieldsFromHeaderBits) {
  THeader h{.Crc = true, .Mode = 3, .Private = true, .Copyright = true, .Original = true, .Emphasis = 1};
  TID3Tag t = Decode(WithHeader(h, 1000));
  // The record numbers channel modes and emphasis its own way. Mode 3 gives 1, mode 2 gives 4 and
  // mode 0 gives 2. Emphasis 1 gives 3, emphasis 3 gives 4 and emphasis 2 stays 2.
  EXPECT_EQ(t.ChannelMode, 1);
  EXPECT_EQ(t.Emphasis, 3);
  EXPECT_TRUE(t.CRCProtected && t.PrivateBit && t.Copyrighted && t.Original);
  EXPECT_FALSE(t.Padding);
  h = THeader{.Mode = 2, .Emphasis = 3};
  t = Decode(WithHeader(h, 1000));
  EXPECT_EQ(t.ChannelMode, 4);
  EXPECT_EQ(t.Emphasis, 4);
  EXPECT_FALSE(t.CRCProtected || t.PrivateBit || t.Copyrighted || t.Original);
  EXPECT_EQ(Decode(WithHeader(THeader{.Mode = 0, .Emphasis = 2}, 1000)).Emphasis, 2);
  EXPECT_EQ(Decode(WithHeader(THeader{.Mode = 0}, 1000)).ChannelMode, 2);
}

TEST(MpegHeader, StandInBitratesAndReservedValues) {
  // Bitrate indexes 0 and 15 still give a nonzero bitrate, which depends on version and layer.
  EXPECT_EQ(Decode(WithHeader(THeader{.Layer = 3, .BitrateIndex = 0}, 1000)).Bitrate, 1);
  EXPECT_EQ(Decode(WithHeader(THeader{.Version = 2, .Layer = 1, .BitrateIndex = 15}, 1000)).Bitrate, 384);
  EXPECT_EQ(Decode(WithHeader(THeader{.Version = 2, .Layer = 2, .BitrateIndex = 0}, 1000)).Bitrate, 16);
  EXPECT_EQ(Decode(WithHeader(THeader{.Version = 0, .Layer = 2, .BitrateIndex = 15}, 1000)).Bitrate, 448);

  // MPEG 2.5 with rate index 3: 24000 Hz, read as MPEG 2 Layer I.
  const TID3Tag t25 = Decode(WithHeader(THeader{.Version = 0, .Layer = 1, .BitrateIndex = 8, .RateIndex = 3}, 1000));
  EXPECT_EQ(t25.SampleRate, 24000);
  EXPECT_EQ(t25.FormatText, "MPEG 2.0 Layer I");
  // 24 * 64000 / 24000 = 64 bytes.
  EXPECT_EQ(t25.FrameLength, 24 * 64 * 1000 / 24000);

  // Reserved version: no sample rate, no frame length, the bitrate untouched.
  const TID3Tag reserved = Decode(WithHeader(THeader{.Version = 1}, 1000));
  EXPECT_EQ(reserved.FormatText, "MPEG ??? Layer III");
  EXPECT_EQ(reserved.SampleRate, 0);
  EXPECT_EQ(reserved.Bitrate, 0);
  EXPECT_EQ(reserved.FrameLength, 0);
  EXPECT_EQ(Decode(WithHeader(THeader{.Layer = 0}, 1000)).FormatText, "MPEG 1.0 Layer ???");
}

TEST(MpegHeader, XingHeaderGivesAverageFigures) {
  // For MPEG 1 stereo, the Xing ID sits 36 bytes in. The frame count is at +8, the byte count at
  // +12 and the quality at +119.
  Bytes b = VbrFile(THeader{.Mode = 0}, 417, 36, "Xing");
  PutBE32(b, 44, 1000);
  PutBE32(b, 48, 400000);
  b[36 + 119] = 57;
  const TID3Tag t = Decode(b);
  EXPECT_EQ(t.FrameLength, 400);
  // 1000 frames * 1152 samples / 44100 = 26.1, so 26 seconds. The average frame is 400000 / 1000 =
  // 400 bytes, and 400 * 44100 / 144 / 1000 = 122.5 gives 122.
  EXPECT_EQ(t.Length, 26);
  EXPECT_EQ(t.Bitrate, 122);
  EXPECT_EQ(TDebugData.VbrName, "Xing");
  EXPECT_EQ(TDebugData.VbrQuality, 57);
  EXPECT_EQ(TDebugData.FrameCount, 1000);
}

TEST(MpegHeader, XingOffsetsByVersionAndMode) {
  // In MPEG 1 mono the side information is shorter, so the ID sits 21 bytes in. 41700 / 100 gives
  // 417.
  Bytes mono = VbrFile(THeader{.Mode = 3}, 417, 21, "Xing");
  PutBE32(mono, 29, 100);
  PutBE32(mono, 33, 41700);
  EXPECT_EQ(Decode(mono).FrameLength, 417);
  EXPECT_EQ(TDebugData.VbrName, "Xing");

  // MPEG 2 mono, 64 kbit/s 22050 Hz: 13 bytes in.
  THeader m2{.Version = 2, .Layer = 1, .BitrateIndex = 8, .Mode = 3};
  Bytes b = VbrFile(m2, 208, 13, "Xing");
  PutBE32(b, 21, 500);
  PutBE32(b, 25, 500 * 150);
  const TID3Tag t = Decode(b);
  EXPECT_EQ(t.FrameLength, 150);
  // 72 * 500 * 8 / 22050 = 13.06, so 13 seconds. 150 * 22050 / 72 / 1000 = 45.9 gives 45 kbit/s.
  EXPECT_EQ(t.Length, 72 * 500 * 8 / 22050);
  EXPECT_EQ(t.Bitrate, 150 * 22050 / 72 / 1000);
}

TEST(MpegHeader, VbriHeader) {
  // The VBRI ID sits at 36. The quality is at +9, the byte count at +10 and the frame count at
  // +14.
  Bytes b = VbrFile(THeader{.Mode = 0}, 417, 36, "VBRI");
  b[36 + 9] = 75;
  PutBE32(b, 46, 300000);
  PutBE32(b, 50, 1000);
  const TID3Tag t = Decode(b);
  EXPECT_EQ(TDebugData.VbrName, "FhG (VBRI)");
  EXPECT_EQ(TDebugData.VbrQuality, 75);
  EXPECT_EQ(t.FrameLength, 300);
  // 300 * 44100 / 144 / 1000 = 91.875 gives 91.
  EXPECT_EQ(t.Bitrate, 300 * 44100 / 144 / 1000);
}

TEST(MpegHeader, VariableBitrateHeaderNeedsCleanFrameAndNextSync) {
  Bytes b = VbrFile(THeader{.Mode = 0}, 417, 36, "Xing");
  PutBE32(b, 44, 1000);
  PutBE32(b, 48, 400000);
  Bytes crc = b;
  // A nonzero byte right after the header is taken as a CRC word, and the Xing block is ignored.
  crc[4] = 0x12;  // a CRC word behind the header: not a Xing frame
  EXPECT_EQ(Decode(crc).FrameLength, 417);
  EXPECT_EQ(TDebugData.VbrName, "");
  Bytes noSync = b;
  // Zeroing the second frame's first byte breaks its sync, so the constant-bitrate figures stay.
  noSync[417] = 0;
  EXPECT_EQ(Decode(noSync).Bitrate, 128);
}

TEST(MpegHeader, HostileVariableBitrateFigures) {
  // A frame count of 0 says nothing: the constant-bitrate figures stand and the
  // tags are read as in any other file.
  Bytes zero = VbrFile(THeader{.Mode = 0}, 417, 36, "Xing");
  PutBE32(zero, 48, 400000);
  zero.resize(4000);
  // Padding to 4000 bytes puts the ID3v1 tag at the end, which shows that reading tags goes on
  // after the VBR block is ignored.
  Append(zero, ID3v1("Waterloo", "ABBA", "Album", "1999", "", 3, 17));
  const TID3Tag t = ReadBytes(zero);
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::None);
  EXPECT_EQ(t.Title, "Waterloo");
  EXPECT_EQ(t.Album, "Album");
  EXPECT_EQ(t.Track, 3);
  EXPECT_EQ(t.Bitrate, 128);
  EXPECT_EQ(t.FrameLength, 417);
  EXPECT_EQ(TDebugData.VbrName, "");
  for (const char* kind : {"Info", "VBRI"}) {
    Bytes other = VbrFile(THeader{.Mode = 0}, 417, 36, kind);
    other.resize(4000);
    EXPECT_EQ(ReadBytes(other).FormatText, "MPEG 1.0 Layer III") << kind;
  }

  // Counts beyond the record's widths are clamped, not wrapped.
  Bytes huge = VbrFile(THeader{.Mode = 0}, 417, 36, "Xing");
  // With 0xFFFFFFFF frames the length overflows the record's field and is held at 65535.
  PutBE32(huge, 44, 0xFFFFFFFF);
  PutBE32(huge, 48, 1);
  TID3Tag h = Decode(huge);
  EXPECT_EQ(h.Length, 65535);
  PutBE32(huge, 44, 1);
  // With 0xFFFFFFFF bytes in a single frame, both frame length and bitrate are held at 65535.
  PutBE32(huge, 48, 0xFFFFFFFF);
  h = Decode(huge);
  EXPECT_EQ(h.FrameLength, 65535);
  EXPECT_EQ(h.Bitrate, 65535);
}

TEST(MpegHeader, FrameTooCloseToTheEndFailsTheRead) {
  // With 255 bytes the read fails as ShortRead and the record stays all default. One more byte is
  // enough for a successful read.
  Bytes b = WithHeader(THeader{}, 255);
  const TID3Tag t = ReadBytes(b);
  EXPECT_EQ(t, TID3Tag{});
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::ShortRead);
  b.push_back(0);
  EXPECT_EQ(ReadBytes(b).FormatText, "MPEG 1.0 Layer III");
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::None);
}
