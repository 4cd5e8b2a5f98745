// melvox-cli tags, end to end.

#include <gtest/gtest.h>

#include "support/testfiles.h"
#include "support/mpegfixtures.h"

using testsupport::ShellQuote;

namespace {

// stderr is not redirected here, so the tests that search error texts append " 2>&1" to their own
// arguments.
int Cli(const std::string& args, std::string* output) {
  return testsupport::Run(ShellQuote(MELVOX_CLI_PATH) + " tags " + args, output);
}

class TagsCli : public ::testing::Test {
protected:
  void SetUp() override {
    using namespace fixtures;
    song_ = dir_.File("Abba - Waterloo.mp3");
    Bytes b = Frames(THeader{}, 417, 40);
    // The quote and the backslash in the title exercise escaping in both the plain and the JSON
    // output.
    Append(b, ID3v1("Water\"loo\\", "Abba", "Gold", "1974", "", 5, 13));
    testsupport::WriteAll(song_, b);
  }
  testsupport::TempDir dir_;
  std::string song_;
};

}  // namespace

TEST_F(TagsCli, PrintsFieldsInRecordOrder) {
  std::string out;
  // The second file does not exist, yet the exit code is still 0 and that file gets a record of
  // its own.
  ASSERT_EQ(Cli("--number-option " + ShellQuote(song_) + " " + ShellQuote(dir_.File("x y.mp3")), &out), 0);
  // In the plain output the backslash is printed doubled while the quote stays as it is; each
  // record ends with an empty line.
  const std::string first =
      "FileName=" + song_ + "\nTitle=Water\"loo\\\\\nArtist=Abba\nAlbum=Gold\nYear=1974\nComment=\n"
      "FormatText=MPEG 1.0 Layer III\nLength=1\nGenre=13\nBitrate=128\nSampleRate=44100\nChannelMode=3\n"
      "Emphasis=1\nPrivateBit=0\nCRCProtected=0\nCopyrighted=0\nOriginal=0\nPadding=0\nFrameLength=417\n"
      "Track=5\nPlayCount=0\nPreviewPos=0\nFlags=0\nMainGenre=0\nHasFlag8=0\nAddTime=-1\n\n";
  ASSERT_GE(out.size(), first.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  // The missing second file is named after its file name.
  EXPECT_NE(out.find("Title=x y\n", first.size()), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
}

TEST_F(TagsCli, JsonIsValid) {
  if (testsupport::Run("/usr/bin/python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "python3 fehlt";
  // The copy has the same bytes as the song, so only its name differs and the JSON escaping of
  // that name is what gets tested.
  const std::string odd = dir_.File("caf\xE9\x01.mp3");  // not UTF-8, with a control character
  testsupport::WriteAll(odd, testsupport::ReadAll(song_));
  std::string out;
  ASSERT_EQ(Cli("--json " + ShellQuote(song_) + " " + ShellQuote(odd), &out), 0);
  const std::string check = dir_.File("out.json");
  testsupport::WriteText(check, out);
  std::string result;
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
                             "print(len(d), d[0][\"Title\"], d[0][\"Track\"], d[0][\"AddTime\"], len(d[0]))' < " +
                                 ShellQuote(check),
                             &result),
            0)
      << out;
  // After parsing, the title again has a single backslash; the first record has 26 fields, the
  // same ones listed in the plain-output test.
  EXPECT_EQ(result, "2 Water\"loo\\ 5 -1 26\n");
}

TEST_F(TagsCli, UsageErrors) {
  std::string out;
  // Usage errors give exit code 2, not 1.
  EXPECT_EQ(Cli("--frobnicate " + ShellQuote(song_) + " 2>&1", &out), 2);
  EXPECT_NE(out.find("Unbekannte Option"), std::string::npos);
  EXPECT_EQ(Cli("--json 2>&1", &out), 2);
  EXPECT_NE(out.find("Keine Datei angegeben"), std::string::npos);
}
