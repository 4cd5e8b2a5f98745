// CD keys: songs on removable media, finding their medium, CD names.

#include "core/database/songkeys.h"
#include "filltestutil.h"

using namespace filltest;
namespace fs = std::filesystem;

TEST(CDKeys, ScanOfARemovableMediumGivesCDKeys) {
  REQUIRE_LAME();
  TFillFixture f;
  const std::string medium = f.dir.File("medium");
  WriteMp3(medium + "/Alben/a.mp3", "Queen", "Innuendo");
  f.probe->mounts = {"/", medium};
  f.probe->removable[medium] = 0x0A1B2C3D;
  TDbStringList found;
  f.db->ScanFolder(medium, found, true);
  EXPECT_EQ(found.Lines(), std::vector<std::string>{":0A1B2C3D:/Alben/a.mp3"});
  // Without CD keys, or with a serial nobody knows, the path stays.
  found.Clear();
  f.db->ScanFolder(medium, found, true, false);
  EXPECT_EQ(found.Lines(), std::vector<std::string>{medium + "/Alben/a.mp3"});
  f.probe->removable[medium] = 0;
  EXPECT_EQ(f.db->KeyForFile(medium + "/Alben/a.mp3"), medium + "/Alben/a.mp3");
  f.probe->removable[medium] = 0x0A1B2C3D;

  f.messages.AnswerExt(0);
  ASSERT_EQ(f.db->AddFolder(medium, true), 1);
  EXPECT_EQ(f.db->Songs(0).FileName, ":0A1B2C3D:/Alben/a.mp3");
  EXPECT_EQ(f.db->Songs(0).Title, "Innuendo");
  // The key names the same file as the path; a second scan finds nothing new.
  EXPECT_EQ(f.db->IndexOfFile(":0A1B2C3D:/Alben/a.mp3"), 0);
  found.Clear();
  f.db->ScanFolder(medium, found, true);
  EXPECT_EQ(found.Count(), 0);
  // The update keeps the song while the medium is out.
  f.probe->removable.clear();
  f.probe->mounts = {"/"};
  fs::rename(medium, f.dir.File("medium-out"));
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->UpdateDatabase(false).Unavailable, 1);
  EXPECT_EQ(f.db->Count(), 1);
}

TEST(CDKeys, ResolveKeyFindsTheMediumOrAsks) {
  TFillFixture f;
  TMemorySongListView view;
  f.db->SetSongListView(&view);
  const std::string cd = f.dir.File("cd"), usb = f.dir.File("usb");
  f.probe->mounts = {"/", cd, usb};
  f.probe->removable = {{cd, 0x11111111}, {usb, 0x22222222}};
  std::string path;
  EXPECT_TRUE(f.db->ResolveKey("/plain/a.mp3", false, path));
  EXPECT_EQ(path, "/plain/a.mp3");
  // The first removable medium becomes the drive; a key of it resolves without a question.
  EXPECT_TRUE(f.db->ResolveKey(":11111111:/x/a.mp3", false, path));
  EXPECT_EQ(path, cd + "/x/a.mp3");
  EXPECT_EQ(f.db->CDDrive(), cd);
  const int repaints = view.Invalidations();
  // Another mounted medium with the serial is found as well.
  EXPECT_TRUE(f.db->ResolveKey(":22222222:/b.mp3", false, path));
  EXPECT_EQ(path, usb + "/b.mp3");
  EXPECT_GT(view.Invalidations(), repaints);  // the serial in the drive changed
  // A medium that is not there: empty without asking.
  EXPECT_FALSE(f.db->ResolveKey(":33333333:/c.mp3", false, path));
  EXPECT_EQ(path, "");
  // Asking: a wrong medium asks again, until the user cancels.
  f.messages.AnswerChoice(0);
  f.messages.AnswerChoice(std::nullopt);
  EXPECT_FALSE(f.db->ResolveKey(":33333333:/c.mp3", true, path));
  EXPECT_EQ(f.messages.PendingAnswers(), 0u);
  EXPECT_EQ(f.db->CDDrive(), cd);
  ASSERT_FALSE(f.messages.Calls().empty());
  const TMessageCall& q = f.messages.Calls().back();
  EXPECT_EQ(q.kind, TMessageCallKind::mcChoose);
  EXPECT_EQ(q.text, "Bitte legen Sie die passende CD ins CD-Laufwerk:");
  EXPECT_EQ(q.caption, "33333333");
  EXPECT_EQ(q.options, (std::vector<std::string>{cd, usb, "Andere…"}));
  f.db->SetSongListView(nullptr);
}

TEST(CDKeys, DisplayPathNamesCDs) {
  TFillFixture f;
  EXPECT_EQ(f.db->DisplayPath("/a/b.mp3"), "/a/b.mp3");
  EXPECT_EQ(f.db->DisplayPath(":0000ABCD:/b.mp3"), "0000ABCD/b.mp3");
  EXPECT_EQ(f.db->CDNames().Count(), 1);
  f.db->CDNames().Delete(0);
  f.db->CDNames().Add("Urlaub 2003", 0xABCD);
  EXPECT_EQ(f.db->DisplayPath(":0000abcd:/b.mp3"), "Urlaub 2003/b.mp3");
  EXPECT_EQ(f.db->DisplayPath(":00000000:/b.mp3"), ":00000000:/b.mp3");
}
