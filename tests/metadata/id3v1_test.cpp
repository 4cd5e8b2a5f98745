/*
 * Tests ID3v1 reading and writing: ReadID3v1 on exact 128-byte spans, EncodeID3v1 for field
 * cutting and Windows-1252 text, and WriteID3v1 and RemoveID3Tag on a real file. The byte checks
 * use the field offsets title 3, artist 33, album 63, year 93 and comment 97. Bytes 125 and 126
 * hold the track marker and track number, and byte 127 holds the genre.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/id3v1.h"
#include "metadata/readid3tag.h"
#include "support/mpegfixtures.h"
#include "support/testfiles.h"

using namespace fixtures;

namespace {

TID3Tag Read(const Bytes& bytes) {
  TID3Tag tag;
  // The fixed-extent span needs bytes to hold at least kID3v1Size bytes.
  ReadID3v1(std::span<const std::uint8_t, kID3v1Size>(bytes.data(), kID3v1Size), tag);
  return tag;
}

}  // namespace

TEST(ID3v1, ReadsFieldsTrackAndGenre) {
  Bytes b = ID3v1("  Waterloo ", "Abba", "Gold", "1974", "Best", 3, 13);
  TID3Tag t;
  EXPECT_TRUE(ReadID3v1(std::span<const std::uint8_t, kID3v1Size>(b.data(), kID3v1Size), t));
  EXPECT_EQ(t.Title, "Waterloo");
  EXPECT_EQ(t.Artist, "Abba");
  EXPECT_EQ(t.Album, "Gold");
  EXPECT_EQ(t.Year, "1974");
  EXPECT_EQ(t.Comment, "Best");
  EXPECT_EQ(t.Track, 3);
  EXPECT_EQ(t.Genre, 13);
  EXPECT_EQ(t.FormatText, "");
  b[33] = 0;
  EXPECT_FALSE(ReadID3v1(std::span<const std::uint8_t, kID3v1Size>(b.data(), kID3v1Size), t));
}

TEST(ID3v1, ByteBeforeTrackNotZeroMeansThirtyCharacterComment) {
  const std::string comment(30, 'c');
  Bytes b = ID3v1("T", "A", "", "", comment, 0, 255);
  // Byte 125 holds a comment character, not zero, so byte 126 counts as the 30th comment character
  // rather than a track number.
  b[126] = 'd';
  const TID3Tag t = Read(b);
  EXPECT_EQ(t.Track, 0);
  EXPECT_EQ(t.Comment, std::string(29, 'c') + "d");
}

TEST(ID3v1, LegacyAndUtf8Texts) {
  Bytes b = ID3v1("M\xF6tley Cr\xFC" "e", "Caf\xC3\xA9", "", "", "", 0, 0);
  const TID3Tag t = Read(b);
  EXPECT_EQ(t.Title, "Mötley Crüe");  // Windows-1252
  EXPECT_EQ(t.Artist, "Café");         // already UTF-8
  // A tagger that cut UTF-8 at 30 bytes, inside the last "ä".
  std::string cut;
  for (int i = 0; i < 15; ++i) cut += "ä";
  Bytes c = ID3v1(cut.substr(0, 28) + "x", "A", "", "", "", 0, 0);
  // Fifteen "ä" take 30 bytes. The title keeps 28 of them plus x, and byte 29 of the field becomes
  // 0xC3, a lead byte with nothing after it, which the reader drops.
  c[3 + 29] = 0xC3;
  EXPECT_EQ(Read(c).Title, cut.substr(0, 28) + "x");
}

TEST(ID3v1, WritesCutTextsInWindows1252) {
  TID3Tag t;
  t.Title = std::string(35, 'x');
  t.Artist = "Motörhead";
  // The 29 a plus ä fill 30 bytes in Windows-1252, so the euro sign, the 31st character, is cut.
  t.Album = std::string(29, 'a') + "ä€";  // 31 characters
  t.Year = "19999";
  t.Comment = std::string(30, 'k');
  t.Genre = 17;
  auto bytes = EncodeID3v1(t);
  EXPECT_EQ(bytes[0], 'T');
  EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 33), std::string(30, 'x'));
  EXPECT_EQ(bytes[33 + 3], 0xF6);
  EXPECT_EQ(bytes[63 + 29], 0xE4);
  EXPECT_EQ(bytes[93 + 3], '9');
  EXPECT_EQ(bytes[97], 'k');
  EXPECT_EQ(bytes[126], 'k');  // track 0: a 30-character comment
  EXPECT_EQ(bytes[127], 17);
  const TID3Tag back = Read(Bytes(bytes.begin(), bytes.end()));
  EXPECT_EQ(back.Artist, "Motörhead");
  EXPECT_EQ(back.Album, std::string(29, 'a') + "ä");
  EXPECT_EQ(back.Year, "1999");

  // With a track set, the comment shrinks to 28 bytes, because byte 125 must be zero and byte 126
  // holds the track.
  t.Track = 12;
  t.Artist = "Ǆ";  // not in Windows-1252
  bytes = EncodeID3v1(t);
  EXPECT_EQ(bytes[125], 0);
  EXPECT_EQ(bytes[126], 12);
  EXPECT_EQ(bytes[97 + 27], 'k');
  // A character that Windows-1252 cannot hold is written as a question mark.
  EXPECT_EQ(bytes[33], '?');
  EXPECT_EQ(Read(Bytes(bytes.begin(), bytes.end())).Comment, std::string(28, 'k'));
}

TEST(ID3v1, WriteAndRemoveOnAFile) {
  testsupport::TempDir dir;
  const std::string file = dir.File("song.mp3");
  testsupport::WriteAll(file, Bytes(1000, 0x55));
  TID3Tag t;
  t.Title = "Waterloo";
  t.Artist = "Abba";
  {
    TFileHandle h;
    ASSERT_TRUE(h.Open(file, TFileHandle::TMode::ReadWrite));
    ASSERT_TRUE(WriteID3v1(h, 1000, t));
  }
  // 1000 bytes of audio plus the 128-byte tag.
  EXPECT_EQ(std::filesystem::file_size(file), 1128u);
  TID3Tag read;
  ReadID3Tag(file, read, {});
  EXPECT_EQ(read.Title, "Waterloo");
  EXPECT_EQ(read.Artist, "Abba");

  // With the flags false and true the size stays at 1128. With true and false the ID3v1 tag goes,
  // and a second removal still reports success.
  EXPECT_TRUE(RemoveID3Tag(file, false, true));
  EXPECT_EQ(std::filesystem::file_size(file), 1128u);
  EXPECT_TRUE(RemoveID3Tag(file, true, false));
  EXPECT_EQ(std::filesystem::file_size(file), 1000u);
  EXPECT_TRUE(RemoveID3Tag(file, true, false));
  EXPECT_EQ(std::filesystem::file_size(file), 1000u);
  EXPECT_FALSE(RemoveID3Tag(dir.File("missing.mp3"), true, false));
}
