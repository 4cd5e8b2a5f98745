// The length and format check: measured by a real outside player (mpv, no
// audio device) on files whose headers lie, or read from the headers with
// unplayable files copied aside.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/database/lengthcheck.h"
#include "core/database/memoryviews.h"
#include "database/dbtestutil.h"
#include "platform/mpvclient.h"
#include "support/audiofiles.h"
#include "toolsapi/folders.h"
#include "support/scopedenv.h"
#include "toolsapi/volume.h"

namespace {

namespace fs = std::filesystem;

class TFakePlayable : public TPlayableTest {
public:
  bool CanPlayFile(const std::string& path) override { return path.find("kaputt") == std::string::npos; }
};

class LengthCheck : public ::testing::Test {
protected:
  void SetUp() override {
    f.db->SetRenameAndMoveMP3s(false);
    f.db->SetAsynchronous(false);
    f.db->SetSongListView(&view);
  }
  void TearDown() override { SetLengthCheckFindAttempts(0); }
  int AddFile(const std::string& path) { return f.db->AddMP3(path); }

  dbtest::TDbFixture f;
  TScopedEnv data{"XDG_DATA_HOME", f.dir.File("data")};
  TScopedEnv runtimeDir{"XDG_RUNTIME_DIR", f.dir.File("run")};
  TMemorySongListView view;
};

TEST_F(LengthCheck, ThePlayerMeasuresFilesWhoseHeadersLie) {
  if (!testsupport::HaveProgram("mpv") || !testsupport::HaveProgram("lame")) GTEST_SKIP() << "mpv oder lame fehlt";
  fs::create_directories(f.dir.File("run"));
  // VBR without its Xing header: the first frame's bit rate gives a wrong length.
  const std::string vbr = testsupport::EncodeMp3(f.dir, "vbr.mp3", "-V 0 -t", 44100, 2, 6.0);
  const std::string cbr = testsupport::EncodeMp3(f.dir, "cbr.mp3", "-b 128", 44100, 1, 4.0);
  const std::string broken = f.dir.File("kaputt.mp3");
  testsupport::WriteText(broken, std::string(3000, 'z'));
  ASSERT_FALSE(vbr.empty());
  ASSERT_GE(AddFile(vbr), 0);
  ASSERT_GE(AddFile(cbr), 0);
  f.db->AddSong(broken, dbtest::Song(broken, "A", "kaputt"));
  f.db->SetUseWinAmpForLenCheck(true);
  f.db->SetLengthCheckPlayer("mpv", {});
  // A loaded machine may need longer than usual to bring the player up.
  SetLengthCheckFindAttempts(300);

  EXPECT_EQ(f.db->CheckLengthAndFormat(-1), 2) << "the broken file is passed over";
  const TID3Tag& v = f.db->Songs(f.db->IndexOfFile(vbr));
  EXPECT_NEAR(v.Length, 6, 1);
  EXPECT_NE(v.Flags & kFlagLengthChecked, 0u);
  EXPECT_EQ(v.SampleRate, 44100);
  const TID3Tag& c = f.db->Songs(f.db->IndexOfFile(cbr));
  EXPECT_NEAR(c.Length, 4, 1);
  EXPECT_EQ(c.Bitrate, 128);
  EXPECT_EQ(c.ChannelMode, 1) << "mono";
  EXPECT_EQ(f.db->Songs(f.db->IndexOfFile(broken)).Flags & kFlagLengthChecked, 0u);
  // The check's player is closed afterwards, also after the failing song.
  TMpvClient probe(PlayerSocketPath(kLengthCheckPlayerClass));
  EXPECT_FALSE(probe.Connect());

  // Marked songs already checked are not checked again.
  for (int i = 0; i < f.db->Count(); ++i) view.SetSelected(i, true);
  EXPECT_EQ(f.db->CheckLengthAndFormat(-2), 0) << "only the broken one is left, and it fails again";
}

TEST_F(LengthCheck, AMissingPlayerProgramEndsTheCheckWithItsMessage) {
  fs::create_directories(f.dir.File("run"));
  const std::string file = f.dir.File("a.mp3");
  testsupport::WriteText(file, "x");
  ASSERT_EQ(f.db->AddSong(file, dbtest::Song(file, "A", "T")), 0);
  f.db->SetUseWinAmpForLenCheck(true);
  f.db->SetLengthCheckPlayer(f.dir.File("kein-player"), {});
  try {
    f.db->CheckLengthAndFormat(0);
    ADD_FAILURE() << "no error";
  } catch (const EMusicDatabaseException& e) {
    EXPECT_STREQ(e.what(), kLengthCheckStartFailed);
  }
  EXPECT_FALSE(f.db->Busy());
}

TEST_F(LengthCheck, WithoutThePlayerHeadersAreReadAndUnplayableFilesCopiedAside) {
  if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
  const std::string good = testsupport::EncodeMp3(f.dir, "gut.mp3", "-b 64", 44100, 2, 3.0);
  const std::string bad = f.dir.File("kaputt.mp3");
  testsupport::WriteText(bad, std::string(4000, 'q'));
  ASSERT_GE(AddFile(good), 0);
  TID3Tag wrong = f.db->Songs(f.db->IndexOfFile(good));
  wrong.Length = 99;
  f.db->ChangeSong(f.db->IndexOfFile(good), wrong);
  f.db->AddSong(bad, dbtest::Song(bad, "A", "kaputt"));
  TFakePlayable playable;
  f.db->SetPlayableTest(&playable);

  EXPECT_EQ(f.db->CheckLengthAndFormat(-1), 2);
  EXPECT_EQ(f.db->Songs(f.db->IndexOfFile(good)).Length, 3);
  EXPECT_NE(f.db->Songs(f.db->IndexOfFile(bad)).Flags & kFlagLengthChecked, 0u);
  // The copy lies at the root of the file's filesystem, or in the data folder.
  std::string root = GetMountPoint(bad);
  const std::vector<fs::path> places{fs::path(root == "/" ? GetDataDir() : root) / kBadFilesFolder / "kaputt.mp3",
                                     fs::path(GetDataDir()) / kBadFilesFolder / "kaputt.mp3"};
  bool found = false;
  for (const auto& p : places) {
    if (fs::exists(p)) {
      found = true;
      EXPECT_EQ(testsupport::ReadAll(p.string()), testsupport::ReadAll(bad));
      fs::remove(p);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(f.messages.Texts(TMessageCallKind::mcErr).empty());
  f.db->SetPlayableTest(nullptr);
}

}  // namespace
