// melvox-cli tags --set, --remove-v1 and --values, end to end.

#include <gtest/gtest.h>

#include "support/testfiles.h"
#include "support/mpegfixtures.h"

using testsupport::ReadAll;
using testsupport::ShellQuote;

namespace {

int Cli(const std::string& args, std::string* output) {
  return testsupport::Run(ShellQuote(MELVOX_CLI_PATH) + " tags " + args + " 2>&1", output);
}

class TagsWriteCli : public ::testing::Test {
protected:
  void SetUp() override {
    using namespace fixtures;
    song_ = dir_.File("Abba - Waterloo.mp3");
    // The bare audio frames are kept apart so tests can compare the file with what lies before or
    // without the tag.
    audio_ = Frames(THeader{}, 417, 40);
    Bytes b = audio_;
    Append(b, ID3v1("Waterloo", "Abba", "Gold", "1974", "", 5, 13));
    testsupport::WriteAll(song_, b);
  }
  testsupport::TempDir dir_;
  std::string song_;
  fixtures::Bytes audio_;
};

}  // namespace

TEST_F(TagsWriteCli, SetWritesFieldsAndKeepsTheRest) {
  std::string out;
  // Three forms are covered: a quoted value with spaces and non-ASCII text, a numeric field, and
  // the "--set=" spelling.
  ASSERT_EQ(Cli("--set 'Title=Über 日本' --set PlayCount=42 --set=Comment=Hallo " + ShellQuote(song_), &out), 0) << out;
  const auto bytes = ReadAll(song_);
  // Writing moves the tag to the front of the file, so the file now begins with an ID3v2 header.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
  ASSERT_EQ(Cli("--full-scan " + ShellQuote(song_), &out), 0);
  EXPECT_NE(out.find("Title=Über 日本\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Artist=Abba\n"), std::string::npos);  // read from the file, kept
  EXPECT_NE(out.find("Album=Gold\n"), std::string::npos);
  EXPECT_NE(out.find("PlayCount=42\n"), std::string::npos);
  EXPECT_NE(out.find("Comment=Hallo\n"), std::string::npos);

  // --values lists the tag frames under German labels, each followed by its frame id in
  // parentheses.
  ASSERT_EQ(Cli("--values " + ShellQuote(song_), &out), 0);
  EXPECT_NE(out.find("Titel (TIT2)=Über 日本\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Abspielzähler (PCNT)=42\n"), std::string::npos);
  EXPECT_NE(out.find("Melvox-Formatdaten (XZUB)=MPEG 1.0 Layer III\n"), std::string::npos);
}

TEST_F(TagsWriteCli, NonMpegFilesAndAtEndGetTheTagAtTheEnd) {
  const std::string other = dir_.File("song.ogg");
  testsupport::WriteAll(other, audio_);
  std::string out;
  // The .ogg file holds MPEG frames, yet the tag is still appended at the end rather than put in
  // front.
  ASSERT_EQ(Cli("--set Title=T --set Artist=A " + ShellQuote(other), &out), 0) << out;
  auto bytes = ReadAll(other);
  EXPECT_TRUE(std::equal(audio_.begin(), audio_.end(), bytes.begin()));
  // The four bytes found eight bytes before the end read "ID32", which shows that a tag was placed
  // at the end of the file.
  EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "ID32");
  // With --at-end even an MPEG file gets its tag at the end instead of at the front.
  ASSERT_EQ(Cli("--set Title=E --at-end --drop-old-frames " + ShellQuote(song_), &out), 0) << out;
  bytes = ReadAll(song_);
  EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "ID32");
}

TEST_F(TagsWriteCli, RefusesUnknownFieldsAndBadValues) {
  const auto before = ReadAll(song_);
  std::string out;
  // Each of these usage errors exits with 2; the check at the end of the block shows the file was
  // never touched.
  EXPECT_EQ(Cli("--set Titel=x " + ShellQuote(song_), &out), 2);
  EXPECT_NE(out.find("Unbekanntes Feld \"Titel\""), std::string::npos) << out;
  // 300 is outside the range that Track accepts.
  EXPECT_EQ(Cli("--set Track=300 " + ShellQuote(song_), &out), 2);
  EXPECT_NE(out.find("Ungültiger Wert für das Feld \"Track\""), std::string::npos) << out;
  // A --set without "=" is refused, and so is --at-end without any --set.
  EXPECT_EQ(Cli("--set Title " + ShellQuote(song_), &out), 2);
  EXPECT_EQ(Cli("--at-end " + ShellQuote(song_), &out), 2);
  EXPECT_EQ(ReadAll(song_), before);
  // A missing file is a runtime error with exit code 1, not a usage error.
  EXPECT_EQ(Cli("--set Title=x " + ShellQuote(dir_.File("fehlt.mp3")), &out), 1);
  EXPECT_NE(out.find("wurde nicht gefunden"), std::string::npos);
}

TEST_F(TagsWriteCli, RemoveV1CutsTheTag) {
  std::string out;
  ASSERT_EQ(Cli("--remove-v1 " + ShellQuote(song_), &out), 0) << out;
  // Cutting the ID3v1 tag leaves exactly the audio frames; a second run finds no tag and still
  // succeeds with the bytes unchanged.
  EXPECT_EQ(ReadAll(song_), audio_);
  ASSERT_EQ(Cli("--remove-v1 " + ShellQuote(song_), &out), 0);  // nothing left to cut
  EXPECT_EQ(ReadAll(song_), audio_);
  EXPECT_EQ(Cli("--remove-v1 " + ShellQuote(dir_.File("fehlt.mp3")), &out), 1);
}
