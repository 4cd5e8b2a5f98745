/*
 * Tests how ReadID3Tag turns a path into a record. The cases are a name that points to no file, a
 * missing file, a folder or a too-short buffer, and real MPEG and WAVE data. File and folder names
 * fill in artist and title when no usable tag exists. An ID3v1 tag is merged with the decoded MPEG
 * format, and a trailer can point at a tag appended after the audio. ReadFile reads from disk, and
 * the fixtures' ReadBytes reads a buffer under a path. Failure reasons are read from the global
 * TDebugData.LastFailure right after the call they belong to. The last test covers ZeroID3Tag, the
 * three CopyID3Data modes and ForEachID3TagField.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/id3tagfields.h"
#include "metadata/mpegheader.h"
#include "metadata/readid3tag.h"
#include "support/mpegfixtures.h"
#include "support/testfiles.h"
#include "support/wavfiles.h"

using namespace fixtures;

namespace {

// Drops ReadID3Tag's return value, so callers judge the result only by the record's fields.
TID3Tag ReadFile(const std::string& name, TReadID3TagOptions options = {}) {
  TID3Tag tag;
  ReadID3Tag(name, tag, options);
  return tag;
}

}  // namespace

TEST(ReadID3Tag, NamesThatNameNoFile) {
  // An empty name still yields a full record: default genre 255, year "0000" and an unknown MPEG
  // format text.
  TID3Tag t = ReadFile("");
  EXPECT_EQ(t.Title, "Keine Datei angegeben");
  EXPECT_EQ(t.Genre, 255);
  EXPECT_EQ(t.Year, "0000");
  EXPECT_EQ(t.FormatText, "MPEG ??? Layer ???");
  // A name in this colon-prefixed form gets its own title but keeps the name as given.
  t = ReadFile(":0A1B2C3D:/Music/x.mp3");
  EXPECT_EQ(t.Title, "CD nicht eingelegt");
  EXPECT_EQ(t.FileName, ":0A1B2C3D:/Music/x.mp3");
}

TEST(ReadID3Tag, MissingFile) {
  TReadID3TagOptions fail;
  fail.FailIfNotExists = true;
  fail.AddTime = 4.5;
  // FailIfNotExists makes a missing file give a marker title with the path in Comment, and the
  // AddTime option is still copied in.
  TID3Tag t = ReadFile("/nowhere/Abba - Waterloo.mp3", fail);
  EXPECT_EQ(t.Title, "Datei nicht gefunden");
  EXPECT_EQ(t.Comment, "/nowhere/Abba - Waterloo.mp3");
  EXPECT_EQ(t.AddTime, 4.5);

  // Without FailIfNotExists, the name is split at " - ", %20 is decoded and the "(1974)" group is
  // dropped.
  t = ReadFile("/nowhere/Abba%20-%20Waterloo%20(1974).mp3");
  EXPECT_EQ(t.Artist, "Abba");
  EXPECT_EQ(t.Title, "Waterloo");
  // Underscores become spaces, and with no separator the folder name supplies the artist.
  t = ReadFile("/music/The_Band/Song_Name.mp3");
  EXPECT_EQ(t.Artist, "The Band");
  EXPECT_EQ(t.Title, "Song Name");
  EXPECT_EQ(t.FileName, "/music/The_Band/Song_Name.mp3");
}

TEST(ReadID3Tag, FileNameFallbackAndIgnoredFolders) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.Path() / "MP3");
  const std::string file = (dir.Path() / "MP3" / "Song_Name.mp3").string();
  // Ten 417-byte frames, enough for the decoder to report 128 kbit/s.
  testsupport::WriteAll(file, Frames(THeader{}, 417, 10));
  TID3Tag t = ReadFile(file);
  EXPECT_EQ(t.Title, "Song Name");  // corrected: underscores in a text without space
  EXPECT_EQ(t.Artist, "MP3");
  EXPECT_EQ(t.Bitrate, 128);
  const std::vector<std::string> ignore = {"MUSIC", "MP3"};
  TReadID3TagOptions options;
  // FolderIgnoreList is a pointer, so the vector must outlive the read; the folder "MP3" is on it,
  // so no artist is taken from the folder.
  options.FolderIgnoreList = &ignore;
  EXPECT_EQ(ReadFile(file, options).Artist, "");
}

TEST(ReadID3Tag, MergesID3v1WithFormat) {
  // Padded frames of 418 bytes, one more than the 417 used elsewhere; FrameLength and Padding come
  // from the audio, the texts from the ID3v1 tag.
  Bytes b = Frames(THeader{.Padding = true}, 418, 30);
  Append(b, ID3v1("Abba - Waterloo", "Abba", "Gold", "1974", "note", 4, 255));
  TReadID3TagOptions options;
  options.AddTime = 12.25;
  const TID3Tag t = ReadBytes(b, "/music/x/y.mp3", options);
  // The ID3v1 title repeats the artist before " - ", and the correction cuts it off.
  EXPECT_EQ(t.Title, "Waterloo");
  EXPECT_EQ(t.Artist, "Abba");
  EXPECT_EQ(t.Album, "Gold");
  EXPECT_EQ(t.Year, "1974");
  EXPECT_EQ(t.Comment, "note");
  EXPECT_EQ(t.Track, 4);
  EXPECT_EQ(t.Genre, 255);
  EXPECT_EQ(t.FrameLength, 418);
  EXPECT_TRUE(t.Padding);
  EXPECT_EQ(t.AddTime, 12.25);
  EXPECT_EQ(t.FileName, "/music/x/y.mp3");

  // An ID3v1 tag without artist is not usable: the name wins.
  Bytes c = Frames(THeader{}, 417, 30);
  Append(c, ID3v1("Waterloo", "", "Gold", "1974", "", 0, 13));
  const TID3Tag n = ReadBytes(c, "/music/x/Queen - Innuendo.mp3");
  EXPECT_EQ(n.Artist, "Queen");
  EXPECT_EQ(n.Title, "Innuendo");
  EXPECT_EQ(n.Album, "");
  // Genre 13 from the discarded tag does not survive; the default 255 stays.
  EXPECT_EQ(n.Genre, 255);
}

TEST(ReadID3Tag, ContainersAndTrailers) {
  // A RIFF file without a WAVE form fails the WAVE reader: the reset record.
  Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  Append(riff, Frames(THeader{}, 417, 5));
  // Comparing with TID3Tag{} checks that every field is at its reset value, including the file
  // name.
  EXPECT_EQ(ReadBytes(riff, "/m/a/tone.wav"), TID3Tag{});
  testsupport::TempDir dir;
  testsupport::WriteToneWav(dir.File("Abba - Waterloo.wav"), 44100, 2, 1.0);
  const TID3Tag wave = ReadFile(dir.File("Abba - Waterloo.wav"));
  // The WAVE reader fills the format text, and the title still comes from the file name.
  EXPECT_EQ(wave.FormatText, "Wave 1 44100 Hz 16 Bit Stereo");
  EXPECT_EQ(wave.Title, "Waterloo");

  // An appended tag's trailer: the audio at the start is still decoded.
  Bytes tail = Frames(THeader{}, 417, 5);
  // The trailer is "ID32" followed by the tag's offset as four bytes, lowest first; only the low
  // two are set because the audio is far below 65536 bytes.
  const auto at = static_cast<std::uint32_t>(tail.size());
  Append(tail, ID3v2Tag({}, 20));
  Append(tail, {'I', 'D', '3', '2', static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 0, 0});
  EXPECT_EQ(ReadBytes(tail).Bitrate, 128);
  // A trailer pointing past the end or at no tag is ignored.
  Bytes bogus = Frames(THeader{}, 417, 5);
  // 0x7FFFFFFF lies far past the end of this short buffer.
  Append(bogus, {'I', 'D', '3', '2', 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_EQ(ReadBytes(bogus).Bitrate, 128);
}

TEST(ReadID3Tag, FailuresGiveTheResetRecord) {
  testsupport::TempDir dir;
  // A folder cannot be read as a file, so the reset record comes back with OpenFailed.
  const TID3Tag t = ReadFile(dir.Path().string());  // a folder
  EXPECT_EQ(t, TID3Tag{});
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::OpenFailed);
  // A 40-byte buffer that starts with an MPEG frame header fails with ShortRead.
  Bytes tiny = {0xFF, 0xFB, 0x90, 0x00};
  tiny.resize(40);
  EXPECT_EQ(ReadBytes(tiny), TID3Tag{});
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::ShortRead);
  tiny.resize(31);  // no whole block to search
  // At 31 bytes the read does not fail: the record carries a file name, unlike the reset record.
  EXPECT_EQ(ReadBytes(tiny).FileName, "/music/Folder/file.mp3");
  // An empty buffer ends in the default format text and clears LastFailure to None.
  EXPECT_EQ(ReadBytes(Bytes{}).FormatText, "MPEG ??? Layer ???");
  EXPECT_EQ(TDebugData.LastFailure, TTagReadFailure::None);
}

TEST(ID3Tag, ZeroAndCopy) {
  TID3Tag t;
  // ZeroID3Tag sets the defaults and stores the given AddTime.
  ZeroID3Tag(false, t, 3.0);
  EXPECT_EQ(t.Year, "0000");
  EXPECT_EQ(t.AddTime, 3.0);
  EXPECT_EQ(t.Genre, 255);
  TID3Tag src;
  src.FileName = "/a.mp3";
  src.Title = "T";
  src.FormatText = "F";
  src.Length = 7;
  src.Bitrate = 99;
  src.PlayCount = 5;
  src.AddTime = 9;
  TID3Tag d1 = t;
  // d1 starts from zeroed defaults with FormatText cleared, so mode 1's copy of the format text
  // can be seen.
  d1.FormatText.clear();
  // Mode 1 copies texts, file name, format text, length and play count, but not the bitrate.
  CopyID3Data(d1, src, 1);
  EXPECT_EQ(d1.Title, "T");
  EXPECT_EQ(d1.FileName, "/a.mp3");
  EXPECT_EQ(d1.FormatText, "F");
  EXPECT_EQ(d1.Length, 7);
  EXPECT_EQ(d1.PlayCount, 5u);
  EXPECT_EQ(d1.Bitrate, 0);
  TID3Tag d2 = t;
  d2.FileName = "/keep.mp3";
  // Mode 2 keeps the target's file name and copies the bitrate and AddTime.
  CopyID3Data(d2, src, 2);
  EXPECT_EQ(d2.FileName, "/keep.mp3");
  EXPECT_EQ(d2.Bitrate, 99);
  EXPECT_EQ(d2.AddTime, 9);
  TID3Tag d0 = t;
  // Mode 0 leaves the format text and length at the target's defaults.
  CopyID3Data(d0, src, 0);
  EXPECT_EQ(d0.FormatText, "MPEG ??? Layer ???");
  EXPECT_EQ(d0.Length, 0);

  std::vector<std::string> names;
  // Walks every field in order; the count, the first, the ninth and the last name fix that order.
  ForEachID3TagField(t, [&](const char* name, const TID3FieldValue&) { names.push_back(name); });
  ASSERT_EQ(names.size(), 26u);
  EXPECT_EQ(names.front(), "FileName");
  EXPECT_EQ(names[8], "Genre");
  EXPECT_EQ(names.back(), "AddTime");
}
