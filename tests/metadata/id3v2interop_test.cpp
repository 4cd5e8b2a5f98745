// Tags written by SaveID3Tag against mutagen, TagLib, eyeD3 and id3v2, and the
// audio of lame files through sequences of saves, decoded by ffmpeg.

#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/tag.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "metadata/id3v2header.h"
#include "metadata/id3v2reader.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "support/audiofiles.h"

using testsupport::ReadAll;
using testsupport::ShellQuote;

namespace {

// Python is run from this fixed path, both for the mutagen check and for every script.
constexpr const char* kPython = "/usr/bin/python3";

// One lame-encoded MP3 is made per suite, and each test works on its own copy. Tags are written
// with SaveID3Tag or an external tagger and checked with TagLib, mutagen, eyeD3 and ffmpeg, while
// Payload proves the MPEG frames untouched.
class ID3v2Interop : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testsupport::TempDir>();
    testsupport::EncodeMp3(*dir_, "plain.mp3", "-b 128", 44100, 2, 4.0);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // A fresh copy of the lame file.
  std::string Mp3(const std::string& name) {
    // When EncodeMp3 left no file, the empty name tells the caller to skip.
    if (!std::filesystem::exists(dir_->File("plain.mp3"))) return {};
    const std::string f = dir_->File(name);
    // overwrite_existing lets a test reuse a name and start again from the untouched encoder
    // output.
    std::filesystem::copy_file(dir_->File("plain.mp3"), f, std::filesystem::copy_options::overwrite_existing);
    return f;
  }
  static bool HaveMutagen() { return testsupport::Run(std::string(kPython) + " -c 'import mutagen' 2>/dev/null") == 0; }
  // Every call overwrites the same script.py. Standard error is merged into the result, so a
  // failing exit prints the Python traceback.
  static std::string Python(const std::string& script, const std::string& file) {
    const std::string path = dir_->File("script.py");
    testsupport::WriteText(path, script);
    std::string out;
    EXPECT_EQ(testsupport::Run(std::string(kPython) + " " + ShellQuote(path) + " " + ShellQuote(file) + " 2>&1", &out), 0)
        << out;
    return out;
  }
  static TID3Tag Read(const std::string& file) {
    TReadID3TagOptions options;
    options.CleanOption = false;
    options.FullScan = true;
    TID3Tag tag;
    ReadID3Tag(file, tag, options);
    return tag;
  }
  // The MPEG frames: behind the leading tag, before the ID3v1 tag.
  static std::vector<std::uint8_t> Payload(const std::string& file) {
    const auto bytes = ReadAll(file);
    std::size_t start = 0, end = bytes.size();
    // For a leading tag, the audio starts at the EndPos that the ID3v2 reader reports.
    if (bytes.size() >= 10 && HasID3v2Signature(bytes)) {
      TMemorySource source(bytes);
      start = static_cast<std::size_t>(ReadID3v2(source, 0).EndPos);
    }
    if (end >= 8 && std::string(bytes.end() - 8, bytes.end() - 4) == "ID32") {
      // A trailing block ending in ID32 plus three little-endian bytes gives the end of the audio;
      // bytes 10 27 00 give 10000. Because this runs first, the ID3v1 check below looks in front
      // of that position, so both trailing tags are stripped.
      end = bytes[bytes.size() - 4] | (bytes[bytes.size() - 3] << 8) | (bytes[bytes.size() - 2] << 16);
    }
    if (end >= 128 && bytes[end - 128] == 'T' && bytes[end - 127] == 'A' && bytes[end - 126] == 'G') end -= 128;
    while (start < end && bytes[start] == 0) ++start;  // padding that a foreign writer left outside its tag
    return {bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  static void ExpectDecodes(const std::string& file) {
    if (!testsupport::HaveProgram("ffmpeg")) return;
    std::string out;
    // -f null decodes every audio frame without writing output, and any error message fails the
    // check.
    EXPECT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -map 0:a -f null - 2>&1", &out), 0);
    EXPECT_EQ(out, "") << file;
  }
  static TID3Tag Record() {
    TID3Tag t;
    // Characters such as 七 cannot be stored in ISO-8859-1, so these texts only come back whole if
    // the tag uses a Unicode encoding.
    t.Title = "Über sieben Brücken – 七つの橋";
    t.Artist = "Karat";
    t.Album = "Schwanenkönig";
    t.Year = "1978";
    t.Comment = "Lieblingslied äöü";
    t.Track = 4;
    // TagLib and mutagen must both show genre 17 as Rock.
    t.Genre = 17;
    t.MainGenre = 3;
    // mutagen is later asked whether the PCNT frame carries a count above zero.
    t.PlayCount = 77;
    t.FormatText = "MPEG 1.0 Layer III";
    return t;
  }

  static std::unique_ptr<testsupport::TempDir> dir_;
};

std::unique_ptr<testsupport::TempDir> ID3v2Interop::dir_;

}  // namespace

TEST_F(ID3v2Interop, OurTagReadsTheSameInMutagenAndTagLib) {
  const std::string f = Mp3("ours.mp3");
  if (f.empty()) GTEST_SKIP() << "lame fehlt";
  const TID3Tag in = Record();
  ASSERT_TRUE(SaveID3Tag(f, in, false, false));

  TagLib::MPEG::File file(f.c_str());
  ASSERT_TRUE(file.isValid());
  ASSERT_TRUE(file.hasID3v2Tag());
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
  // A fresh tag is saved as ID3v2.3.
  EXPECT_EQ(tag->header()->majorVersion(), 3u);
  EXPECT_EQ(tag->title().to8Bit(true), in.Title);
  EXPECT_EQ(tag->artist().to8Bit(true), in.Artist);
  EXPECT_EQ(tag->album().to8Bit(true), in.Album);
  EXPECT_EQ(tag->year(), 1978u);
  EXPECT_EQ(tag->track(), 4u);
  EXPECT_EQ(tag->comment().to8Bit(true), in.Comment);
  EXPECT_NE(tag->genre().to8Bit(true).find("Rock"), std::string::npos);

  if (!HaveMutagen()) GTEST_SKIP() << "mutagen fehlt";
  const std::string out = Python(
      "import sys\n"
      "from mutagen.id3 import ID3\n"
      "t = ID3(sys.argv[1])\n"
      "print(t.version)\n"
      "print(t['TIT2'].text[0]); print(t['TPE1'].text[0]); print(t['TALB'].text[0])\n"
      "print(t['TDRC'].text[0]); print(t['TRCK'].text[0]); print(t.getall('COMM')[0].text[0])\n"
      "print(t['TCON'].genres)\n"
      "print(t['PCNT'].count > 0, len(t.unknown_frames))\n",
      f);
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> got;
  while (std::getline(lines, line)) got.push_back(line);
  ASSERT_GE(got.size(), 9u) << out;
  EXPECT_EQ(got[0], "(2, 3, 0)");
  EXPECT_EQ(got[1], in.Title);
  EXPECT_EQ(got[2], in.Artist);
  EXPECT_EQ(got[3], in.Album);
  // mutagen converts frames to v2.4 on load, so the year appears under TDRC.
  EXPECT_EQ(got[4], "1978");
  EXPECT_EQ(got[5], "4");
  EXPECT_EQ(got[6], in.Comment);
  EXPECT_NE(got[7].find("Rock"), std::string::npos);
  EXPECT_EQ(got[8], "True 1");  // our own frame kept as an unknown frame, not taken for damage
}

TEST_F(ID3v2Interop, ReadsTagsOfMutagenAndKeepsTheirFrames) {
  if (!HaveMutagen()) GTEST_SKIP() << "mutagen fehlt";
  // enc selects UTF-8 for v2.4 and UTF-16 for v2.3, which has no UTF-8.
  for (int version : {3, 4}) {
    const std::string f = Mp3("mutagen" + std::to_string(version) + ".mp3");
    if (f.empty()) GTEST_SKIP() << "lame fehlt";
    Python("import sys\n"
           "import base64\n"
           "PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='\n"
           "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON, COMM, APIC, TXXX, TCOM\n"
           "t = ID3()\n"
           "enc = 3 if " + std::to_string(version) + " == 4 else 1\n"
           "t.add(TIT2(encoding=enc, text='Grüße aus 東京'))\n"
           "t.add(TPE1(encoding=enc, text='Nena'))\n"
           "t.add(TALB(encoding=enc, text='Fragezeichen'))\n"
           "t.add(TDRC(encoding=0, text='1984'))\n"
           "t.add(TRCK(encoding=0, text='2/11'))\n"
           "t.add(TCON(encoding=0, text='Pop'))\n"
           "t.add(COMM(encoding=enc, lang='deu', desc='', text='Kommentar ß'))\n"
           "t.add(TXXX(encoding=enc, desc='Stimmung', text='fröhlich'))\n"
           "t.add(TCOM(encoding=enc, text='Uwe Fahrenkrog-Petersen'))\n"
           "t.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=base64.b64decode(PNG)))\n"
           "t.save(sys.argv[1], v2_version=" + std::to_string(version) + ")\n",
           f);
    // The payload is taken before our save, so the comparison after it shows the audio unchanged.
    const auto payload = Payload(f);
    const TID3Tag t = Read(f);
    EXPECT_EQ(t.Title, "Grüße aus 東京") << version;
    EXPECT_EQ(t.Artist, "Nena");
    EXPECT_EQ(t.Album, "Fragezeichen");
    EXPECT_EQ(t.Year, "1984");
    // TRCK 2/11 reads as track 2. After track 3 is saved, mutagen sees 3/11, so the total
    // survives.
    EXPECT_EQ(t.Track, 2);
    EXPECT_EQ(t.Genre, 13);
    EXPECT_EQ(t.Comment, "Kommentar ß");
    EXPECT_EQ(t.FormatText, "MPEG 1.0 Layer III");

    TID3Tag changed = t;
    changed.Title = "Neuer Titel";
    changed.Track = 3;
    ASSERT_TRUE(SaveID3Tag(f, changed, false, false));
    EXPECT_EQ(Payload(f), payload);
    const std::string out = Python(
        "import sys\n"
        "from mutagen.id3 import ID3\n"
        "t = ID3(sys.argv[1])\n"
        "print(t.version[1]); print(t['TIT2'].text[0]); print(t['TRCK'].text[0])\n"
        "print(t.getall('TXXX')[0].text[0]); print(t['TCOM'].text[0]); print(len(t.getall('APIC')[0].data))\n"
        "print(str(t['TDRC'].text[0]))\n",
        f);
    // The version line shows the save keeps the tag's major version. TXXX, TCOM and the picture,
    // which were not edited, are carried over with their values and byte count.
    EXPECT_EQ(out, std::to_string(version) + "\nNeuer Titel\n3/11\nfröhlich\nUwe Fahrenkrog-Petersen\n70\n1984\n")
        << version;
    TagLib::MPEG::File file(f.c_str());
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), static_cast<unsigned>(version));
    EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "Neuer Titel");
    EXPECT_EQ(file.ID3v2Tag()->year(), 1984u);
    ExpectDecodes(f);
  }
}

TEST_F(ID3v2Interop, ReadsTagsOfId3v2AndEyeD3) {
  if (testsupport::HaveProgram("id3v2")) {
    const std::string f = Mp3("id3v2tool.mp3");
    if (f.empty()) GTEST_SKIP() << "lame fehlt";
    // -T 6/9 is read as track 6, and -g 17 sets the genre number directly.
    ASSERT_EQ(testsupport::Run("id3v2 -2 -t 'Ein Titel' -a 'Ein Interpret' -A 'Ein Album' -y 1999 -T 6/9 -g 17 "
                               "-c 'Notiz' " + ShellQuote(f) + " >/dev/null 2>&1"), 0);
    const TID3Tag t = Read(f);
    EXPECT_EQ(t.Title, "Ein Titel");
    EXPECT_EQ(t.Artist, "Ein Interpret");
    EXPECT_EQ(t.Album, "Ein Album");
    EXPECT_EQ(t.Year, "1999");
    EXPECT_EQ(t.Track, 6);
    EXPECT_EQ(t.Genre, 17);
    EXPECT_EQ(t.Comment, "Notiz");
  }
  if (testsupport::HaveProgram("eyeD3")) {
    const std::string f = Mp3("eyed3.mp3");
    if (f.empty()) GTEST_SKIP() << "lame fehlt";
    ASSERT_EQ(testsupport::Run("eyeD3 --quiet --to-v2.4 -t 'Straße' -a 'Die Ärzte' -A 'Jazz ist anders' -Y 2007 -n 8 "
                               "-G Rock -c 'gut' " + ShellQuote(f) + " >/dev/null 2>&1"), 0);
    const auto payload = Payload(f);
    const TID3Tag t = Read(f);
    EXPECT_EQ(t.Title, "Straße");
    EXPECT_EQ(t.Artist, "Die Ärzte");
    EXPECT_EQ(t.Album, "Jazz ist anders");
    EXPECT_EQ(t.Year, "2007");
    EXPECT_EQ(t.Track, 8);
    EXPECT_EQ(t.Genre, 17);
    EXPECT_EQ(t.Comment, "gut");
    TID3Tag changed = t;
    changed.Comment = std::string(3000, 'z');  // grows the tag
    // The grown tag may not fit into the space eyeD3 left, so the payload check covers a save that
    // moves the audio.
    ASSERT_TRUE(SaveID3Tag(f, changed, false, false));
    EXPECT_EQ(Payload(f), payload);
    std::string out;
    EXPECT_EQ(testsupport::Run("eyeD3 --no-color " + ShellQuote(f) + " 2>&1", &out), 0);
    EXPECT_NE(out.find("Straße"), std::string::npos) << out;
    // Matches both Error and error in eyeD3's output.
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    ExpectDecodes(f);
  }
}

TEST_F(ID3v2Interop, AudioSurvivesEverySequenceOfSaves) {
  const std::string f = Mp3("sequence.mp3");
  if (f.empty()) GTEST_SKIP() << "lame fehlt";
  const auto payload = Payload(f);
  TID3Tag t = Record();
  // The lambdas capture t by reference, so each step saves the fields left by the steps before it.
  const std::vector<std::function<bool()>> steps = {
      [&] { return SaveID3Tag(f, t, false, false); },                       // new tag
      [&] { t.Comment = std::string(4000, 'g'); return SaveID3Tag(f, t, false, false); },  // bigger
      [&] { t.Comment = "klein"; return SaveID3Tag(f, t, false, false); },  // smaller, in place
      [&] { return SaveID3Tag(f, t, true, false); },                        // drop old frames
      [&] { t.Title = "Am Ende"; return SaveID3Tag(f, t, false, true); },   // tag at the end
      [&] { t.Comment = std::string(2000, 'e'); return SaveID3Tag(f, t, false, true); },
      [&] { return SaveID3Tag(f, t, false, false); },
  };
  // The payload is compared after every step, so a failure names the step that damaged the audio.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(steps[i]()) << i;
    EXPECT_EQ(Payload(f), payload) << "nach Schritt " << i;
  }
  ExpectDecodes(f);
  // The last steps keep the title set in step 4, and Read must find it wherever the tag ended up.
  EXPECT_EQ(Read(f).Title, "Am Ende");
}
