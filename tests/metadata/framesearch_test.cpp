/*
 * Tests the search for the first MPEG frame header on byte buffers built by the fixtures:
 * ReadBytes reads a tag from a buffer, and TDebugData.HeaderPos then gives the position where the
 * first frame was found. The cases cover sync patterns and ID3v2 signatures at 32-byte block
 * edges, a 256 KiB search window measured from the end of a leading or inner tag, ID3v2.4 footers
 * and broken tag headers. A counting byte source bounds how many reads a large leading tag costs.
 */
#include <gtest/gtest.h>

#include "metadata/framesearch.h"
#include "metadata/mpegheader.h"
#include "support/mpegfixtures.h"

using namespace fixtures;

namespace {

// Counts the reads that reach the underlying bytes.
class TCountingSource final : public TByteSource {
public:
  explicit TCountingSource(const Bytes& bytes) : inner_(bytes) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    return inner_.ReadAt(offset, out);
  }
  int reads = 0;

private:
  TMemorySource inner_;
};

Bytes Audio() { return Frames(THeader{}, 417, 20); }

Bytes Behind(std::size_t zeros, const Bytes& tail) {
  Bytes b(zeros, 0);
  Append(b, tail);
  return b;
}

}  // namespace

TEST(FrameSearch, SyncAtTheLastByteOfABlock) {
  // Offsets 31 and 63 put the frame's first byte at the last position of the first and the second
  // 32-byte block, so the header spans a block edge.
  ReadBytes(Behind(31, Audio()));
  EXPECT_EQ(TDebugData.HeaderPos, 31);
  ReadBytes(Behind(63, Audio()));
  EXPECT_EQ(TDebugData.HeaderPos, 63);
}

TEST(FrameSearch, ID3v2SignatureSplitAcrossBlocks) {
  // At 30 and 31 the three signature bytes straddle the 32-byte edge, while 5 keeps them inside
  // one block. The empty tag with 100 bytes of padding is 110 bytes long, so for start 30 the
  // frame is at 140.
  for (std::size_t start : {30u, 31u, 5u}) {
    Bytes b(start, 0);
    Append(b, ID3v2Tag({}, 100));
    Append(b, Audio());
    const TID3Tag t = ReadBytes(b);
    EXPECT_EQ(TDebugData.HeaderPos, static_cast<int>(start + 110)) << start;
    EXPECT_EQ(t.FormatText, "MPEG 1.0 Layer III");
  }
}

TEST(FrameSearch, NoFrameWithinTheWindow) {
  // Zeros fill the whole 256 KiB window, so the frame just behind it is missed. The format text
  // for that case then depends on the file extension.
  const Bytes b = Behind(256 * 1024, Audio());
  const TID3Tag t = ReadBytes(b, "/music/x/clip.mpg");
  EXPECT_EQ(t.FormatText, "Video (MPG)");
  EXPECT_EQ(t.Length, 0);
  EXPECT_EQ(TDebugData.HeaderPos, -1);
  EXPECT_EQ(ReadBytes(b, "/music/x/clip.mp3").FormatText, "MPEG ??? Layer ???");
  // One block earlier the frame is found.
  ReadBytes(Behind(256 * 1024 - 32, Audio()));
  EXPECT_EQ(TDebugData.HeaderPos, 256 * 1024 - 32);
}

TEST(FrameSearch, LeadingTagWithUtf16TextIsNotTakenForAFrame) {
  // FF FE, the byte-order mark of the title, looks like a sync pattern.
  Bytes b = ID3v2Tag({{"TIT2", Utf16Text("Waterloo")}, {"TPE1", Utf16Text("Abba")}}, 50);
  const std::size_t tagSize = b.size();
  Append(b, Audio());
  const TID3Tag t = ReadBytes(b);
  EXPECT_EQ(TDebugData.HeaderPos, static_cast<int>(tagSize));
  EXPECT_EQ(t.Bitrate, 128);
  EXPECT_EQ(t.SampleRate, 44100);
}

TEST(FrameSearch, WindowCountsFromTheEndOfALargeLeadingTag) {
  // A 400 KB picture: the audio starts far behind the first 256 KiB.
  Bytes picture(400 * 1024, 0xFF);
  Bytes b = ID3v2Tag({{"APIC", picture}});
  const std::size_t tagSize = b.size();
  Append(b, Behind(1000, Audio()));
  TCountingSource source(b);
  TID3Tag t;
  ReadID3TagFromSource(source, "/music/a/b.mp3", t, {});
  EXPECT_EQ(TDebugData.HeaderPos, static_cast<int>(tagSize + 1000));
  // Audio starts at the tag end plus 1000 zeros. 16000 bytes per second is 128 kbit/s divided by
  // 8.
  EXPECT_EQ(t.Length, (b.size() - tagSize - 1000 - 148) / 16000);
  // Head, audio behind the tag, and the end of the file.
  EXPECT_LE(source.reads, 3);
}

TEST(FrameSearch, WindowCountsFromATagFoundInside) {
  // The tag starts at 100. A point 200 KiB behind its end is more than 256 KiB from the file start
  // but inside a window counted from the tag end.
  Bytes b = Behind(100, ID3v2Tag({{"APIC", Bytes(300 * 1024, 0x11)}}));
  const std::size_t audioPos = b.size() + 200 * 1024;
  Append(b, Behind(200 * 1024, Audio()));
  ReadBytes(b);
  EXPECT_EQ(TDebugData.HeaderPos, static_cast<int>(audioPos));
}

TEST(FrameSearch, ID3v24FooterIsSkipped) {
  // A 10-byte header, a 40-byte body and a 10-byte footer put the first frame at 60.
  Bytes b = ID3v2Tag({}, 40, 4, kID3v2FlagFooter);
  Append(b, {'3', 'D', 'I', 4, 0, kID3v2FlagFooter, 0, 0, 0, 40});
  Append(b, Audio());
  ReadBytes(b);
  EXPECT_EQ(TDebugData.HeaderPos, 60);
}

TEST(FrameSearch, SyncBeforeASignatureWins) {
  Bytes b = Audio();
  Append(b, ID3v2Tag({}, 10));
  ReadBytes(b);
  EXPECT_EQ(TDebugData.HeaderPos, 0);
}

TEST(FrameSearch, HostileTagHeaders) {
  // A truncated header fails the read; a size past the end leaves no frame.
  EXPECT_EQ(ReadBytes(Bytes{'I', 'D', '3', 3, 0}), TID3Tag{});
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::ShortRead);
  // The synchsafe size bytes 7F 7F 7F 7F give 2^28 − 1, far past the buffer, so no frame is found
  // even though the read itself does not fail.
  Bytes big = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  Append(big, Audio());
  const TID3Tag t = ReadBytes(big);
  EXPECT_EQ(t.FormatText, "MPEG ??? Layer ???");
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::None);
  // The name is still set; it is the one ReadBytes passes when it is given none.
  EXPECT_EQ(t.FileName, "/music/Folder/file.mp3");
}
