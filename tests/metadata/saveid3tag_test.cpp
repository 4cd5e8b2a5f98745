// SaveID3Tag on crafted files: round trips, updates in place and by rewrite,
// foreign frames, versions, the tag at the end, and failures half-way.

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "metadata/id3v2frame.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2reader.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "support/mpegfixtures.h"
#include "support/testfiles.h"
#include "support/wavfiles.h"

using namespace fixtures;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// Forty 417-byte frames, 16680 bytes, used as the audio payload that saves must keep byte for
// byte.
Bytes Audio() { return Frames(THeader{}, 417, 40); }

// Fills every field. The title holds characters beyond ISO-8859-1 to force UTF-16. The comment's
// CRLF lines include the "Private Angaben:" and "URL:" parts, and Flags carries value 8 so that
// HasFlag8 survives.
TID3Tag FullRecord() {
  TID3Tag t;
  t.Title = "Über den Wolken – 日本の歌";
  t.Artist = "Reinhard Mey";
  t.Album = "Mädchen in den Küchen";
  t.Year = "1974";
  t.Comment = "Schön\r\nzweite Zeile\r\nPrivate Angaben:\r\ngekauft\r\nURL: (Seite [alt]) http://mey.example";
  t.FormatText = "MPEG 1.0 Layer III";
  t.Length = 183;
  t.Genre = 17;
  t.Bitrate = 128;
  t.SampleRate = 44100;
  t.ChannelMode = 3;
  t.Emphasis = 1;
  t.Original = true;
  t.FrameLength = 417;
  t.Track = 5;
  t.PlayCount = 123456;
  t.PreviewPos = 20;
  t.Flags = 8 | 1;
  t.MainGenre = 3;
  t.HasFlag8 = true;
  t.AddTime = 44000.5;
  return t;
}

// CleanOption off keeps the text corrections from changing what was saved; FullScan also decodes
// the audio.
TID3Tag ReadBack(const std::string& file, bool fullScan = false) {
  TReadID3TagOptions options;
  options.FullScan = fullScan;
  options.CleanOption = false;
  TID3Tag tag;
  ReadID3Tag(file, tag, options);
  return tag;
}

// Parses the ID3v2 tag at offset 0; its EndPos marks where the tag and its padding end.
TID3v2ReadResult LeadingTag(const Bytes& file) {
  TMemorySource source(file);
  return ReadID3v2(source, 0);
}

// The frames of the tag at `position`: id and data, walked by the tag's version.
std::vector<TFrame> FramesOf(const Bytes& file, std::size_t position = 0) {
  // The dereference assumes an ID3v2 header at position; callers only pass files that start with
  // one.
  const auto header = *ParseID3v2Header(std::span(file).subspan(position));
  std::vector<TFrame> out;
  std::size_t pos = position + 10;
  // header.Size counts the bytes after the 10-byte header, padding included.
  const std::size_t end = position + 10 + header.Size;
  // Each frame header takes 10 bytes, so fewer left means no further frame.
  while (pos + 10 <= end) {
    const auto frame = ParseFrameHeader(std::span(file).subspan(pos, 10), header.MajorVersion);
    // The walk stops at the first header ParseFrameHeader rejects; in these files the padding
    // follows the frames.
    if (!frame) break;
    out.push_back({frame->Id, Bytes(file.begin() + pos + 10, file.begin() + pos + 10 + frame->Size)});
    pos += 10 + frame->Size;
  }
  return out;
}

bool HasFrame(const std::vector<TFrame>& frames, const std::string& id) {
  for (const auto& f : frames)
    if (f.Id == id) return true;
  return false;
}

// Each test gets its own temporary folder; EntriesInFolder counts its entries, so leftover
// temporary files show as extra entries.
class SaveID3Tag_ : public ::testing::Test {
protected:
  std::string File(const std::string& name, const Bytes& content) {
    const std::string f = dir_.File(name);
    WriteAll(f, content);
    return f;
  }
  std::size_t EntriesInFolder() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}));
  }
  testsupport::TempDir dir_;
};

}  // namespace

TEST_F(SaveID3Tag_, NewTagRoundTripsEveryField) {
  const Bytes audio = Audio();
  const std::string f = File("song.mp3", audio);
  const TID3Tag in = FullRecord();
  // The two false arguments keep the old frames and put the tag at the start.
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));
  const Bytes saved = ReadAll(f);
  const auto v2 = LeadingTag(saved);
  ASSERT_EQ(saved[3], 3);  // version 2.3.0
  ASSERT_EQ(saved[4], 0);
  ASSERT_EQ(saved[5], 0);
  // The tag, its padding, the audio unchanged, one ID3v1 tag.
  ASSERT_EQ(saved.size(), v2.EndPos + audio.size() + 128);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), saved.begin() + static_cast<std::ptrdiff_t>(v2.EndPos)));
  EXPECT_EQ(std::string(saved.end() - 128, saved.end() - 125), "TAG");

  TID3Tag expected = in;
  expected.FileName = f;
  // Every field, format data included, comes back from the tag alone when the audio is not
  // decoded.
  EXPECT_EQ(ReadBack(f), expected);
  // Decoding the audio gives the same texts; the format part then comes from the frame.
  const TID3Tag scanned = ReadBack(f, true);
  EXPECT_EQ(scanned.Title, in.Title);
  EXPECT_EQ(scanned.Comment, in.Comment);
  EXPECT_EQ(scanned.PlayCount, in.PlayCount);
  EXPECT_EQ(scanned.Track, 5);

  // Text frames: encoding 0 where ISO-8859-1 holds the text, UTF-16 with BOM where not.
  for (const auto& frame : FramesOf(saved)) {
    if (frame.Id == "TPE1" || frame.Id == "TALB" || frame.Id == "TYER") { EXPECT_EQ(frame.Body[0], 0) << frame.Id; }
    // Encoding byte 1 followed by the byte order mark FF FE, that is little-endian UTF-16.
    if (frame.Id == "TIT2") { EXPECT_EQ(Bytes(frame.Body.begin(), frame.Body.begin() + 3), (Bytes{1, 0xFF, 0xFE})); }
    if (frame.Id == "TCON") { EXPECT_EQ(std::string(frame.Body.begin() + 1, frame.Body.end()), "(17)German Rock (RX)"); }
    // 123456 is 0x0001E240, written lowest byte first as 40 E2 01 00.
    if (frame.Id == "PCNT") { EXPECT_EQ(frame.Body, (Bytes{0x40, 0xE2, 0x01, 0x00})); }
  }
}

TEST_F(SaveID3Tag_, GenreFromMainGenreAndRemixFlagFromFlags) {
  const std::string f = File("g.mp3", Audio());
  TID3Tag in;
  in.Title = "T";
  in.Artist = "A";
  // MainGenre 12 yields Genre 23 in both tags.
  in.MainGenre = 12;
  in.HasFlag8 = true;  // Flags lacks value 8: the flag is cleared
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));
  const TID3Tag back = ReadBack(f);
  EXPECT_EQ(back.Genre, 23);
  EXPECT_FALSE(back.HasFlag8);
  // The genre is the last byte of the 128-byte ID3v1 tag.
  EXPECT_EQ(ReadAll(f).back(), 23);  // ID3v1 genre byte
}

TEST_F(SaveID3Tag_, UpdateInPlaceKeepsForeignFramesAndTheFileLength) {
  // The picture frame body: encoding 0, the MIME text and its zero, picture type 3, an empty
  // description, then four data bytes.
  Bytes apic = {0};
  for (char c : std::string("image/jpeg")) apic.push_back(static_cast<std::uint8_t>(c));
  Append(apic, {0, 3, 0, 0xFF, 0xD8, 0xFF, 0xE0});
  // The frame list ends with a second comment frame whose description is "iTun" and whose text is
  // "1". The 2000 bytes of padding leave room for the new frames without moving the audio.
  Bytes file = ID3v2Tag({{"TIT2", Latin1("Alt")}, {"TXXX", Latin1("x")}, {"APIC", apic}, {"TRCK", Latin1("5/12")},
                         {"COMM", {0, 'e', 'n', 'g', 'i', 'T', 'u', 'n', 0, '1'}}},
                        2000);
  const std::size_t audioStart = file.size();
  Append(file, Audio());
  Append(file, ID3v1("Alt", "Alt", "", "", "", 0, 1));
  const std::string f = File("u.mp3", file);

  TID3Tag in = FullRecord();
  in.Track = 5;
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));
  Bytes saved = ReadAll(f);
  // The new frames fit in the old padding, so the file keeps its length and only the tags change.
  ASSERT_EQ(saved.size(), file.size());  // fits: nothing moved
  EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(audioStart), file.end() - 128,
                         saved.begin() + static_cast<std::ptrdiff_t>(audioStart)));
  auto frames = FramesOf(saved);
  EXPECT_TRUE(HasFrame(frames, "TXXX"));
  EXPECT_TRUE(HasFrame(frames, "APIC"));
  for (const auto& fr : frames) {
    if (fr.Id == "APIC") { EXPECT_EQ(fr.Body, apic); }
    // The stored "5/12" is kept because the record's track 5 matches it.
    if (fr.Id == "TRCK") { EXPECT_EQ(std::string(fr.Body.begin() + 1, fr.Body.end()), "5/12"); }
  }
  int comments = 0;
  for (const auto& fr : frames) comments += fr.Id == "COMM";
  EXPECT_EQ(comments, 2);  // the iTunes value stays beside the comment
  EXPECT_EQ(ReadBack(f).Title, in.Title);

  // A track above the stored total is written alone.
  in.Track = 13;
  // 13 exceeds the stored total 12, so the total is dropped.
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));
  for (const auto& fr : FramesOf(ReadAll(f)))
    if (fr.Id == "TRCK") { EXPECT_EQ(std::string(fr.Body.begin() + 1, fr.Body.end()), "13"); }

  // Dropping the old frames leaves only the program's.
  ASSERT_TRUE(SaveID3Tag(f, in, true, false));
  saved = ReadAll(f);
  frames = FramesOf(saved);
  EXPECT_FALSE(HasFrame(frames, "APIC"));
  EXPECT_FALSE(HasFrame(frames, "TXXX"));
  EXPECT_TRUE(HasFrame(frames, "XZUB"));
  EXPECT_EQ(std::string(saved.end() - 128, saved.end() - 125), "TAG");
  EXPECT_NE(std::string(saved.end() - 256, saved.end() - 253), "TAG");  // one ID3v1 tag, not two
}

TEST_F(SaveID3Tag_, GrowingTagMovesTheAudioIntact) {
  Bytes file = ID3v2Tag({{"TIT2", Latin1("Alt")}, {"TXXX", Latin1("fremd")}});
  // These bytes lie after the tag, so they must move along with the audio.
  Bytes junk = {1, 2, 3, 4, 5};  // bytes between tag and audio belong to the payload
  Append(file, junk);
  const std::size_t audioStart = file.size();
  Append(file, Audio());
  const std::string f = File("grow.mp3", file);
  ::chmod(f.c_str(), 0640);

  ASSERT_TRUE(SaveID3Tag(f, FullRecord(), false, false));
  const Bytes saved = ReadAll(f);
  const auto v2 = LeadingTag(saved);
  // Compares from the first junk byte to the end of the old file with the bytes right after the
  // new tag.
  EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(audioStart - junk.size()), file.end(),
                         saved.begin() + static_cast<std::ptrdiff_t>(v2.EndPos)));
  EXPECT_EQ(saved.size(), v2.EndPos + (file.size() - audioStart + junk.size()) + 128);
  EXPECT_TRUE(HasFrame(FramesOf(saved), "TXXX"));
  EXPECT_EQ(std::filesystem::status(f).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  EXPECT_EQ(EntriesInFolder(), 1u);  // no temporary file left
}

TEST_F(SaveID3Tag_, Version4TagKeepsItsVersionWithSyncsafeFrames) {
  // A version-2.4 tag (frame sizes below 128 read the same either way), unsynchronised by its header flag.
  Bytes file = ID3v2Tag({{"TIT2", Latin1("Alt")}, {"TXXX", {0, 'k', 0, 0xFF, 0x00, 0xE0}}}, 4000, 4, kID3v2FlagUnsync);
  Append(file, Audio());
  const std::string f = File("v4.mp3", file);
  TID3Tag in = FullRecord();
  // 300 reads differently as a plain 32-bit size and as a syncsafe one, so a wrong size coding
  // would break the frame walk.
  in.Comment = std::string(300, 'c');  // frames above 127 bytes: the size coding matters
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));
  const Bytes saved = ReadAll(f);
  // Version 4 is kept, but the unsynchronisation flag is cleared because the frames are written
  // plain.
  EXPECT_EQ(saved[3], 4);
  EXPECT_EQ(saved[5] & kID3v2FlagUnsync, 0);
  const auto frames = FramesOf(saved);
  ASSERT_TRUE(HasFrame(frames, "COMM"));
  // Version 2.4 stores the year in TDRC, not TYER.
  EXPECT_TRUE(HasFrame(frames, "TDRC"));
  EXPECT_FALSE(HasFrame(frames, "TYER"));
  for (const auto& fr : frames)
    if (fr.Id == "TXXX") { EXPECT_EQ(fr.Body, (Bytes{0, 'k', 0, 0xFF, 0xE0})); }  // kept in plain form
  const TID3Tag back = ReadBack(f);
  EXPECT_EQ(back.Comment, in.Comment);
  EXPECT_EQ(back.Year, "1974");
  EXPECT_EQ(back.Title, in.Title);
}

TEST_F(SaveID3Tag_, Version22TagBecomesVersion23) {
  Bytes v22 = {'I', 'D', '3', 2, 0, 0, 0, 0, 0, 0};
  // A version 2.2 frame has a three-character id and a three-byte size, with no flags.
  auto frame = [&](const std::string& id, const Bytes& body) {
    Append(v22, Bytes(id.begin(), id.end()));
    Append(v22, {0, 0, static_cast<std::uint8_t>(body.size())});
    Append(v22, body);
  };
  frame("TT2", Latin1("Alt"));
  frame("TCM", Latin1("Komponist"));
  // Body: encoding 0, format "PNG", picture type 3, empty description, two data bytes.
  frame("PIC", {0, 'P', 'N', 'G', 3, 0, 0x89, 'P'});
  v22.resize(v22.size() + 4000, 0);
  // The tag size is stored syncsafe, seven bits per byte, and excludes the 10-byte header.
  PutSyncsafe32(v22.data() + 6, static_cast<std::uint32_t>(v22.size() - 10));
  Bytes file = v22;
  Append(file, Audio());
  const std::string f = File("v22.mp3", file);
  ASSERT_TRUE(SaveID3Tag(f, FullRecord(), false, false));
  const Bytes saved = ReadAll(f);
  // The converted tag fits in the old 4000 bytes of padding, so only the ID3v1 tag is added.
  EXPECT_EQ(saved.size(), file.size() + 128);
  EXPECT_EQ(saved[3], 3);
  const auto frames = FramesOf(saved);
  EXPECT_TRUE(HasFrame(frames, "TCOM"));
  for (const auto& fr : frames)
    if (fr.Id == "APIC") { EXPECT_EQ(fr.Body, (Bytes{0, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g', 0, 3, 0, 0x89, 'P'})); }
  EXPECT_EQ(ReadBack(f).Title, FullRecord().Title);
}

TEST_F(SaveID3Tag_, UnsynchronisedVersion3TagIsWrittenPlain) {
  Bytes body;
  for (const auto& [id, b] : std::vector<std::pair<std::string, Bytes>>{{"TXXX", {0, 'k', 0, 0xFF, 0xE0}}}) {
    Append(body, Bytes(id.begin(), id.end()));
    // A version 2.3 frame header is the id, a four-byte size and two flag bytes.
    Append(body, {0, 0, 0, static_cast<std::uint8_t>(b.size()), 0, 0});
    Append(body, b);
  }
  Bytes unsynced;
  // Unsynchronises by putting a zero after every FF byte.
  for (std::size_t i = 0; i < body.size(); ++i) {
    unsynced.push_back(body[i]);
    if (body[i] == 0xFF) unsynced.push_back(0);
  }
  unsynced.resize(unsynced.size() + 1000, 0);
  Bytes file = {'I', 'D', '3', 3, 0, kID3v2FlagUnsync, 0, 0, 0, 0};
  PutSyncsafe32(file.data() + 6, static_cast<std::uint32_t>(unsynced.size()));
  Append(file, unsynced);
  Append(file, Audio());
  const std::string f = File("unsync.mp3", file);
  ASSERT_TRUE(SaveID3Tag(f, FullRecord(), false, false));
  const Bytes saved = ReadAll(f);
  // The flag byte at offset 5 ends up zero, so the tag is written without unsynchronisation.
  EXPECT_EQ(saved[5], 0);
  for (const auto& fr : FramesOf(saved))
    if (fr.Id == "TXXX") { EXPECT_EQ(fr.Body, (Bytes{0, 'k', 0, 0xFF, 0xE0})); }
  EXPECT_EQ(ReadBack(f).Artist, "Reinhard Mey");
}

TEST_F(SaveID3Tag_, TagAtTheEnd) {
  const Bytes audio = Audio();
  const std::string f = File("end.mp3", audio);
  TID3Tag in = FullRecord();
  ASSERT_TRUE(SaveID3Tag(f, in, false, true));
  Bytes saved = ReadAll(f);
  ASSERT_TRUE(std::equal(audio.begin(), audio.end(), saved.begin()));
  ASSERT_EQ(std::string(saved.end() - 8, saved.end() - 4), "ID32");
  // Only the low two offset bytes are read, since the audio is below 65536 bytes.
  const std::uint32_t at = saved[saved.size() - 4] | (saved[saved.size() - 3] << 8);
  EXPECT_EQ(at, audio.size());
  TID3Tag expected = in;
  expected.FileName = f;
  EXPECT_EQ(ReadBack(f), expected);

  // A smaller tag: in place, same length; a bigger one grows the tag, the audio stays.
  in.Comment = "kurz";
  ASSERT_TRUE(SaveID3Tag(f, in, false, true));
  // The shorter comment fits where the old tag was, so the file length stays.
  EXPECT_EQ(ReadAll(f).size(), saved.size());
  EXPECT_EQ(ReadBack(f).Comment, "kurz");
  // 5000 bytes cannot fit in the old tag, which must grow behind the audio.
  in.Comment = std::string(5000, 'x');
  ASSERT_TRUE(SaveID3Tag(f, in, false, true));
  saved = ReadAll(f);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), saved.begin()));
  EXPECT_EQ(ReadBack(f).Comment, in.Comment);
  EXPECT_EQ(std::string(saved.end() - 8, saved.end() - 4), "ID32");

  // Files of 8 bytes and less are left alone.
  const std::string tiny = File("tiny.mp3", {1, 2, 3});
  EXPECT_FALSE(SaveID3Tag(tiny, in, false, true));
  EXPECT_EQ(ReadAll(tiny), (Bytes{1, 2, 3}));
}

TEST_F(SaveID3Tag_, RiffFileGetsItsTagAtTheEnd) {
  const std::string f = dir_.File("Tone.wav");
  testsupport::WriteToneWav(f, 8000, 1, 0.5);
  const Bytes wave = ReadAll(f);
  TID3Tag in;
  in.Title = "Ton";
  in.Artist = "Generator";
  in.PlayCount = 3;
  // The false atEnd argument does not keep a RIFF file from getting its tag after the WAVE data.
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));  // not asked for the end: a RIFF file gets it there anyway
  const Bytes saved = ReadAll(f);
  ASSERT_TRUE(std::equal(wave.begin(), wave.end(), saved.begin()));
  EXPECT_EQ(std::string(saved.end() - 8, saved.end() - 4), "ID32");
  const TID3Tag back = ReadBack(f, true);
  EXPECT_EQ(back.Title, "Ton");
  EXPECT_EQ(back.PlayCount, 3u);
  // The full scan takes the format from the WAVE data: 8000 Hz mono, as written.
  EXPECT_EQ(back.FormatText, "Wave 1 8000 Hz 16 Bit Mono");
}

TEST_F(SaveID3Tag_, FailureHalfWayLeavesTheFileUnchanged) {
  // Three paths: a new tag (rewrite beside), an update in place, a grown tag at the end.
  Bytes big = Audio();
  // Padding to 3 MiB makes the rewrite take several write chunks, so a fault beyond the first MiB
  // is reached.
  big.resize(3 * 1024 * 1024, 0x55);  // several write chunks
  // The 3000 bytes of padding are below the 8000-byte comment, so this file must be rewritten too.
  Bytes withTag = ID3v2Tag({{"TIT2", Latin1("Alt")}}, 3000);
  Append(withTag, Audio());
  Append(withTag, ID3v1("Alt", "A", "", "", "", 0, 1));
  Bytes atEnd = Audio();
  const std::uint32_t at = static_cast<std::uint32_t>(atEnd.size());
  Append(atEnd, ID3v2Tag({{"TIT2", Latin1("Alt")}}));
  // Same trailer layout as the tag-at-end saves: "ID32" and the tag offset, lowest byte first.
  Append(atEnd, {'I', 'D', '3', '2', static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 0, 0});
  struct TCase {
    Bytes Content;
    bool AtEnd;
  };
  const std::vector<TCase> cases = {{big, false}, {withTag, false}, {atEnd, true}};
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::string f = File("fail" + std::to_string(c) + ".mp3", cases[c].Content);
    // Faults at the very start, after one byte and just past the first MiB.
    for (std::uint64_t failAt : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1024 * 1024 + 1}}) {
      bool failed = false;
      // Gets the bytes written so far and refuses the write from failAt on; failed records whether
      // the fault was hit.
      const TTagWriteFault fault = [&](std::uint64_t written) {
        if (written >= failAt) failed = true;
        return written < failAt;
      };
      TID3Tag in = FullRecord();
      in.Comment = std::string(8000, 'k');
      const bool ok = SaveID3Tag(f, in, false, cases[c].AtEnd, fault);
      // A fault that never triggers gives a normal save, which would change the file and must not
      // be compared.
      if (!failed) continue;  // the save wrote less than failAt bytes
      EXPECT_FALSE(ok) << c << " " << failAt;
      EXPECT_EQ(ReadAll(f), cases[c].Content) << c << " " << failAt;
    }
    // Each case adds one file, so c+1 entries mean no temporary file was left.
    EXPECT_EQ(EntriesInFolder(), c + 1);  // no temporary files
  }
}

TEST_F(SaveID3Tag_, RefusesWhatItCannotSave) {
  EXPECT_FALSE(SaveID3Tag(dir_.File("missing.mp3"), FullRecord(), false, false));
  EXPECT_FALSE(SaveID3Tag(dir_.Path().string(), FullRecord(), false, false));
  // A file another saver holds.
  const Bytes audio = Audio();
  const std::string f = File("locked.mp3", audio);
  const int fd = ::open(f.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The exclusive lock is held on a separate descriptor while the save runs; the save fails and
  // leaves the bytes alone.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(SaveID3Tag(f, FullRecord(), false, false));
  ::close(fd);
  EXPECT_EQ(ReadAll(f), audio);
  // A tag above 5 MiB is no tag to update.
  Bytes huge = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
  // A 6 MiB tag size is above the 5 MiB limit, so the save refuses the file and the length stays.
  PutSyncsafe32(huge.data() + 6, 6 * 1024 * 1024);
  huge.resize(10 + 6 * 1024 * 1024, 0);
  Append(huge, audio);
  const std::string h = File("huge.mp3", huge);
  EXPECT_FALSE(SaveID3Tag(h, FullRecord(), false, false));
  EXPECT_EQ(ReadAll(h).size(), huge.size());
}

TEST(IsMpegFile, ByExtension) {
  // Only the extension counts, case-insensitive; a folder named like an mp3 or a bare "mp3"
  // without a dot does not match.
  EXPECT_TRUE(IsMpegFile("/m/a.mp3"));
  EXPECT_TRUE(IsMpegFile("/m/a.MP2"));
  EXPECT_FALSE(IsMpegFile("/m/a.wav"));
  EXPECT_FALSE(IsMpegFile("/m.mp3/a"));
  EXPECT_FALSE(IsMpegFile("mp3"));
}
