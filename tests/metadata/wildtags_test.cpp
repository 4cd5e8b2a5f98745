// Tags as other writers leave them: ID3v2.4 with a false extended-header flag or
// with plain frame sizes, ID3v2 tags lacking fields their ID3v1 tag has, and WAV
// files with "id3 " and LIST/INFO chunks. Each fixture is also read by TagLib or
// mutagen, and the fields must agree.

#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

#include <filesystem>

#include "metadata/id3v2header.h"
#include "metadata/readid3tag.h"
#include "support/mpegfixtures.h"
#include "support/audiofiles.h"
#include "support/wavfiles.h"

using namespace fixtures;
using testsupport::ShellQuote;

namespace {

// The interpreter used to run mutagen; when it cannot import mutagen, ReadMutagen returns empty
// and the callers skip that comparison.
constexpr const char* kPython = "/usr/bin/python3";

// Reads `file` through ReadID3Tag with CleanOption switched off; the call's own result is not
// checked, only the fields it fills in.
TID3Tag ReadFile(const std::string& file) {
  TReadID3TagOptions options;
  options.CleanOption = false;
  TID3Tag tag;
  ReadID3Tag(file, tag, options);
  return tag;
}

// Holds TagLib's view of a file in a form that compares directly with TID3Tag: Year stays text,
// empty when unset, and Track is 0 when absent.
struct TPeerFields {
  std::string Title, Artist, Album, Year, Comment, Genre;
  unsigned Track = 0;
};

TPeerFields FromTagLib(const TagLib::Tag& t) {
  TPeerFields f;
  // to8Bit(true) yields UTF-8, so non-ASCII text compares byte for byte with the reader's strings.
  f.Title = t.title().to8Bit(true);
  f.Artist = t.artist().to8Bit(true);
  f.Album = t.album().to8Bit(true);
  // TagLib reports a missing year as 0, and turning that into an empty string matches an unset
  // Year.
  f.Year = t.year() ? std::to_string(t.year()) : std::string();
  f.Comment = t.comment().to8Bit(true);
  f.Genre = t.genre().to8Bit(true);
  f.Track = t.track();
  return f;
}

TPeerFields ReadTagLib(const std::string& file) {
  TagLib::FileRef ref(file.c_str());
  // A file TagLib cannot open, or one with no tag, yields empty fields and Track 0, so the
  // caller's comparison shows a mismatch instead of dereferencing a null tag.
  if (ref.isNull() || !ref.tag()) return {};
  return FromTagLib(*ref.tag());
}

// Title, artist and album as mutagen's ID3 reader sees them ("-" for a missing
// frame), or empty when mutagen is not installed.
std::string ReadMutagen(const testsupport::TempDir& dir, const std::string& file) {
  // A non-zero exit status from the import means mutagen is not installed.
  if (testsupport::Run(std::string(kPython) + " -c 'import mutagen' 2>/dev/null") != 0) return {};
  const std::string script = dir.File("read.py");
  // The script prints the first text value of the three frames joined by "|", e.g.
  // "Flagged|Writer|Bug", to match the reader's title|artist|album.
  testsupport::WriteText(script,
                         "import sys\n"
                         "from mutagen.id3 import ID3\n"
                         "t = ID3(sys.argv[1])\n"
                         "print('|'.join(str(t[k].text[0]) if k in t else '-' for k in ('TIT2', 'TPE1', 'TALB')))\n");
  std::string out;
  // stderr is merged into out, so a Python traceback appears in the failure message.
  EXPECT_EQ(testsupport::Run(std::string(kPython) + " " + ShellQuote(script) + " " + ShellQuote(file) + " 2>&1", &out),
            0)
      << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class WildTags : public ::testing::Test {
protected:
  // Every test in this fixture needs a real lame stream behind its tags, so without lame the whole
  // group is skipped.
  void SetUp() override {
    if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
    mp3_ = testsupport::EncodeMp3(dir, "plain.mp3", "-b 128", 44100, 2, 1.0);
    ASSERT_FALSE(mp3_.empty());
  }
  // The lame file behind `tag`, with `tail` at the end.
  std::string Tagged(const std::string& name, const Bytes& tag, const Bytes& tail = {}) {
    // The tag bytes come first, then the encoded audio, then `tail`, which is where an ID3v1 tag
    // goes; the result is written to `name` in the temp folder and its path returned.
    Bytes bytes = tag;
    Append(bytes, testsupport::ReadAll(mp3_));
    Append(bytes, tail);
    const std::string file = dir.File(name);
    testsupport::WriteAll(file, bytes);
    return file;
  }
  testsupport::TempDir dir;
  std::string mp3_;
};

// Only the extended flag is passed in, and the frames are built as for any tag, so the reader must
// still return all three fields.
TEST_F(WildTags, Version4WithExtendedHeaderFlagButNoExtendedHeader) {
  const Bytes tag = ID3v2Tag({{"TIT2", Latin1("Flagged")}, {"TPE1", Latin1("Writer")}, {"TALB", Latin1("Bug")}}, 64, 4,
                             kID3v2FlagExtended);
  const std::string file = Tagged("ext.mp3", tag);
  const TID3Tag t = ReadFile(file);
  EXPECT_EQ(t.Title, "Flagged");
  EXPECT_EQ(t.Artist, "Writer");
  EXPECT_EQ(t.Album, "Bug");
  // mutagen must agree whenever it is installed.
  const std::string peer = ReadMutagen(dir, file);
  if (!peer.empty()) {
    EXPECT_EQ(peer, t.Title + "|" + t.Artist + "|" + t.Album);
  }

}

TEST_F(WildTags, Version4WithPlainFrameSizes) {
  // ID3v2Tag writes plain 32-bit sizes whatever the version: a 300-byte comment
  // reads as 172 bytes when 7-bit coded and lands in the middle of its text.
  const std::string comment(296, 'c');
  // The COMM payload is encoding byte 0, language "eng", an empty description ended by 0, and then
  // the text.
  Bytes comm = {0, 'e', 'n', 'g', 0};
  comm.insert(comm.end(), comment.begin(), comment.end());
  // The 140-character artist puts that frame's size above 127, more than one 7-bit size byte can
  // hold, so its plain size cannot pass for a coded one.
  const Bytes tag = ID3v2Tag({{"TIT2", Latin1("Plain")},
                              {"COMM", comm},
                              {"TPE1", Latin1(std::string(140, 'a'))},
                              {"TALB", Latin1("Sizes")}},
                             32, 4);
  const std::string file = Tagged("plain.mp3", tag);
  const TID3Tag t = ReadFile(file);
  EXPECT_EQ(t.Title, "Plain");
  EXPECT_EQ(t.Artist, std::string(140, 'a'));
  EXPECT_EQ(t.Album, "Sizes");
  const TPeerFields taglib = ReadTagLib(file);
  EXPECT_EQ(taglib.Title, t.Title);
  EXPECT_EQ(taglib.Artist, t.Artist);
  EXPECT_EQ(taglib.Album, t.Album);
  const std::string peer = ReadMutagen(dir, file);
  if (!peer.empty()) {
    EXPECT_EQ(peer, t.Title + "|" + t.Artist + "|" + t.Album);
  }

  // Correctly coded sizes of the same frames stay 7-bit coded.
  Bytes coded = tag;
  // Walks the frames from offset 10, past the tag header. Each frame header is 10 bytes with its
  // size in bytes 4 to 7. The walk stops at the end or where a zero byte would start a frame id.
  // Stepping by the plain n stays right because only the size field is rewritten, not the frame
  // length.
  for (std::size_t pos = 10; pos + 10 <= coded.size() && coded[pos] != 0;) {
    const std::uint32_t n = LoadBE32(coded.data() + pos + 4);
    PutSyncsafe32(coded.data() + pos + 4, n);
    pos += 10 + n;
  }
  // Both codings of the same frames must give the same artist and album.
  const TID3Tag c = ReadFile(Tagged("coded.mp3", coded));
  EXPECT_EQ(c.Artist, t.Artist);
  EXPECT_EQ(c.Album, "Sizes");
}

TEST_F(WildTags, FieldsMissingInID3v2ComeFromID3v1) {
  // An ID3v2.3 tag with only title and artist; the ID3v1 tag, passed as the tail, ends the file
  // and supplies album, year, comment, track 4 and genre 17.
  const Bytes v2 = ID3v2Tag({{"TIT2", Latin1("Title v2")}, {"TPE1", Latin1("Artist v2")}}, 0, 3);
  const Bytes v1 = ID3v1("Title v1", "Artist v1", "Album v1", "1987", "Comment v1", 4, 17);
  const std::string file = Tagged("both.mp3", v2, v1);
  const TID3Tag t = ReadFile(file);
  EXPECT_EQ(t.Title, "Title v2");
  EXPECT_EQ(t.Artist, "Artist v2");
  EXPECT_EQ(t.Album, "Album v1");
  EXPECT_EQ(t.Year, "1987");
  EXPECT_EQ(t.Comment, "Comment v1");
  EXPECT_EQ(t.Track, 4);
  EXPECT_EQ(t.Genre, 17);
  const TPeerFields taglib = ReadTagLib(file);
  EXPECT_EQ(taglib.Title, t.Title);
  EXPECT_EQ(taglib.Album, t.Album);
  EXPECT_EQ(taglib.Year, t.Year);
  EXPECT_EQ(taglib.Comment, t.Comment);
  EXPECT_EQ(taglib.Track, t.Track);
  // TagLib also fills fields missing from ID3v2 with the ID3v1 values; it gives genre 17 as the
  // name "Rock", while the reader keeps the number.
  EXPECT_EQ(taglib.Genre, "Rock");

  // Fields the ID3v2 tag has win.
  const Bytes full = ID3v2Tag({{"TIT2", Latin1("T")}, {"TPE1", Latin1("A")}, {"TALB", Latin1("Album v2")}}, 0, 3);
  // Once the ID3v2 tag has TALB, its album is used and the ID3v1 album is ignored.
  EXPECT_EQ(ReadFile(Tagged("full.mp3", full, v1)).Album, "Album v2");
}

TEST_F(WildTags, FreeFormatFileShowsItsBitRateAndLength) {
  // 400 kbit/s is in no table: lame writes bit-rate index 0.
  const std::string file = testsupport::EncodeMp3(dir, "free.mp3", "-t --freeformat -b 400", 44100, 2, 3.0);
  ASSERT_FALSE(file.empty());
  // The high four bits of a frame header's byte 2 are the bit-rate index, and 0 marks free format,
  // so the reader cannot take 400 from a table.
  ASSERT_EQ(testsupport::ReadAll(file)[2] >> 4, 0);
  const TID3Tag t = ReadFile(file);
  EXPECT_EQ(t.FormatText, "MPEG 1.0 Layer III");
  EXPECT_EQ(t.Bitrate, 400);
  EXPECT_EQ(t.Length, 3);
  // A Layer III frame is 144 × bit rate / sample rate bytes: 144 × 400000 / 44100 = 1306 in
  // integer arithmetic. A padded frame is one byte longer, hence the tolerance of 1.
  EXPECT_NEAR(t.FrameLength, 144 * 400000 / 44100, 1);
}

// --- WAV files ---

void PutLE32(Bytes& b, std::uint32_t v) {
  // Appends v lowest byte first, the byte order of RIFF sizes.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Builds a RIFF chunk: id, little-endian size of the unpadded data, the data, then a zero pad byte
// when that size is odd. For example, 3 bytes of data give a 12-byte chunk whose size field says
// 3.
Bytes Chunk(const std::string& id, const Bytes& data) {
  Bytes b(id.begin(), id.end());
  PutLE32(b, static_cast<std::uint32_t>(data.size()));
  Append(b, data);
  if (data.size() & 1u) b.push_back(0);
  return b;
}
// Builds a LIST chunk of form "INFO". Each item's text gets an ending NUL, so "Rock" becomes a
// 5-byte item that Chunk pads to 6.
Bytes InfoList(const std::vector<std::pair<std::string, std::string>>& items) {
  Bytes data = {'I', 'N', 'F', 'O'};
  for (const auto& [id, text] : items) {
    Bytes t(text.begin(), text.end());
    t.push_back(0);
    Append(data, Chunk(id, t));
  }
  return Chunk("LIST", data);
}
// A tone WAV with `chunks` behind its data chunk, the RIFF size fixed up.
Bytes WavWith(const std::string& wav, const std::vector<Bytes>& chunks) {
  // The chunks go after everything in the tone file. Bytes 4 to 7 then get the total length minus
  // the 8 bytes of RIFF id and size, so readers that go by the RIFF size see the added chunks.
  Bytes b = testsupport::ReadAll(wav);
  for (const auto& c : chunks) Append(b, c);
  const auto riff = static_cast<std::uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
  return b;
}

TEST(WildWaveTags, ReadsInfoListAndId3Chunk) {
  testsupport::TempDir dir;
  const std::string tone = dir.File("tone.wav");
  testsupport::WriteToneWav(tone, 44100, 2, 0.5);
  const Bytes info = InfoList({{"INAM", "Info Title"},
                               {"IART", "Info Artist"},
                               {"IPRD", "Info Album"},
                               {"ICRD", "2003"},
                               {"ICMT", "Info comment"},
                               {"IGNR", "Rock"},
                               {"ITRK", "9"}});

  const std::string onlyInfo = dir.File("info.wav");
  testsupport::WriteAll(onlyInfo, WavWith(tone, {info}));
  const TID3Tag t = ReadFile(onlyInfo);
  EXPECT_EQ(t.Title, "Info Title");
  EXPECT_EQ(t.Artist, "Info Artist");
  EXPECT_EQ(t.Album, "Info Album");
  EXPECT_EQ(t.Year, "2003");
  EXPECT_EQ(t.Comment, "Info comment");
  // The INFO genre is text, and the reader turns "Rock" into genre 17, the number that TagLib
  // names "Rock" in the ID3v1 test above.
  EXPECT_EQ(t.Genre, 17);
  EXPECT_EQ(t.Track, 9);
  EXPECT_EQ(t.FormatText, "Wave 1 44100 Hz 16 Bit Stereo");
  {
    // TagLib's WAV reader must find the INFO list and the same fields.
    TagLib::RIFF::WAV::File peer(onlyInfo.c_str());
    ASSERT_TRUE(peer.isValid());
    ASSERT_TRUE(peer.hasInfoTag());
    const TPeerFields f = FromTagLib(*peer.InfoTag());
    EXPECT_EQ(f.Title, t.Title);
    EXPECT_EQ(f.Artist, t.Artist);
    EXPECT_EQ(f.Album, t.Album);
    EXPECT_EQ(f.Year, t.Year);
    EXPECT_EQ(f.Comment, t.Comment);
    EXPECT_EQ(f.Genre, "Rock");
  }

  // An "id3 " chunk before the INFO list: its fields win, INFO fills the rest.
  const Bytes id3 = ID3v2Tag({{"TIT2", Latin1("Id3 Title")}, {"TPE1", Latin1("Id3 Artist")}}, 16, 3);
  const std::string both = dir.File("both.wav");
  testsupport::WriteAll(both, WavWith(tone, {Chunk("id3 ", id3), info}));
  const TID3Tag b = ReadFile(both);
  EXPECT_EQ(b.Title, "Id3 Title");
  EXPECT_EQ(b.Artist, "Id3 Artist");
  EXPECT_EQ(b.Album, "Info Album");
  EXPECT_EQ(b.Track, 9);
  {
    TagLib::RIFF::WAV::File peer(both.c_str());
    ASSERT_TRUE(peer.isValid());
    ASSERT_TRUE(peer.hasID3v2Tag());
    ASSERT_TRUE(peer.hasInfoTag());
    const TPeerFields f = FromTagLib(*peer.ID3v2Tag());
    EXPECT_EQ(f.Title, b.Title);
    EXPECT_EQ(f.Artist, b.Artist);
    EXPECT_EQ(FromTagLib(*peer.InfoTag()).Album, b.Album);
  }

  // Our own tag at the end wins over both chunks.
  Bytes own = WavWith(tone, {Chunk("ID3 ", id3), info});
  // The offset where the own tag starts; it lies beyond the RIFF size that WavWith wrote, so
  // readers going by the RIFF size do not count it.
  const auto position = static_cast<std::uint32_t>(own.size());
  Append(own, ID3v2Tag({{"TIT2", Latin1("Own")}, {"TPE1", Latin1("Tag")}}, 0, 3));
  // The last 8 bytes, "ID32" and then the tag's little-endian offset, let the reader find the own
  // tag from the end of the file.
  Append(own, {'I', 'D', '3', '2'});
  PutLE32(own, position);
  const std::string ownFile = dir.File("own.wav");
  testsupport::WriteAll(ownFile, own);
  const TID3Tag o = ReadFile(ownFile);
  EXPECT_EQ(o.Title, "Own");
  // With the own tag present, neither chunk fills in the missing album.
  EXPECT_EQ(o.Album, "");
}

TEST(WildWaveTags, DamagedChunksGiveTheFormatWithoutTags) {
  testsupport::TempDir dir;
  const std::string tone = dir.File("tone.wav");
  testsupport::WriteToneWav(tone, 22050, 1, 0.2);
  // An INFO item whose size runs past its list, an id3 chunk without a tag, a
  // list past the end of the file.
  Bytes badItem = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 0xFF, 0xFF, 0, 0, 'x'};
  // A raw LIST header whose size is close to 2^31, far past the end of the file; it is not wrapped
  // in Chunk, so only "INFO" follows it.
  Bytes hugeList = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0x7F, 'I', 'N', 'F', 'O'};
  Bytes bytes = WavWith(tone, {Chunk("LIST", badItem), Chunk("id3 ", {'n', 'o', 'p', 'e'}), hugeList});
  // The "Artist - Song" form of the name is all the reader has left once every tag chunk is
  // rejected.
  const std::string file = dir.File("Artist - Song.wav");
  testsupport::WriteAll(file, bytes);
  const TID3Tag t = ReadFile(file);
  // The format still comes from the intact fmt chunk.
  EXPECT_EQ(t.FormatText, "Wave 1 22050 Hz 16 Bit Mono");
  EXPECT_EQ(t.Title, "Song");  // the file name stands in
  EXPECT_EQ(t.Artist, "Artist");
}

}  // namespace
