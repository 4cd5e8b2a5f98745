// The database's settings in its settings key.

#include "core/database/databasesettings.h"
#include "filltestutil.h"
#include "toolsapi/rwreg.h"
#include "support/scopedenv.h"

using namespace filltest;

namespace {

// Logs each call. On read it also logs the SortType value seen through the given key, or "-" when
// the key has none; on write it leaves an "Own" value named after the client.
struct TRecordingClient final : TOptionsClient {
  std::string name;
  std::vector<std::string>* log;
  TRecordingClient(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  void ReadOptionsFromReg(TRWReg& reg) override { log->push_back("read " + name + " " + reg.R2("SortType", std::string("-"))); }
  void WriteOptionsToReg(TRWReg& reg) override {
    log->push_back("write " + name);
    reg.W("Own" + name, true);
  }
};

}  // namespace

// Every setting is changed from its default, written, and read back by a second database from the
// same file.
TEST(DatabaseSettings, RoundTripOfEveryValue) {
  TFillFixture f;
  auto& db = *f.db;
  db.SetAutoSave(-1);
  db.SetCompression(TCompressionLevel::clMax);
  db.SetAsynchronous(false);
  db.SetAutoDelBannedFiles(true);
  db.SetSortType(TSortType::stArtist);
  db.SetSubSortType(TSubSortType::sstPath);
  db.SetSortBackwards(true);
  db.SetMoveMP3sAfterGenreChange(true);
  db.SetMP3MoveRootDir("/srv/musik");
  db.SetMP3NamePattern("%TRACKNR% %TITLE%");
  db.SetUseWinAmpForLenCheck(true);
  db.SetFollowFocus(false);
  db.SetRenameAndMoveMP3s(false);
  db.MP3EncoderSettings.Bitrate = 320;
  db.WMAEncoderSettings.Bitrate = 0x1234;
  db.WMAEncoderSettings.Use2Pass = false;
  db.WAVEncoderSettings.Channels = 1;
  db.LastMusicFormat = 3;
  db.SetMP3MoveSubDirs({"A", "/B/"});
  db.CDNames().Add("Urlaub", 0xDEADBEEF);
  db.CDNames().Add("Party", 7);
  const std::string file = f.dir.File("Melvox3.conf");
  {
    // The writing key lives in its own block, so it is gone before the second fixture opens the
    // file.
    TRWReg reg("\\Software\\Zub\\Melvox3", file);
    db.WriteOptionsToReg(reg);
  }
  TFillFixture g;
  TRWReg reg("\\Software\\Zub\\Melvox3", file);
  // g reads into a fresh database, so every checked value comes from the file.
  g.db->ReadOptionsFromReg(reg);
  const auto& r = *g.db;
  EXPECT_EQ(r.AutoSave(), -1);
  EXPECT_EQ(r.Compression(), TCompressionLevel::clMax);
  EXPECT_FALSE(r.Asynchronous());
  EXPECT_TRUE(r.AutoDelBannedFiles());
  EXPECT_EQ(r.SortType(), TSortType::stArtist);
  EXPECT_EQ(r.SubSortType(), TSubSortType::sstPath);
  EXPECT_TRUE(r.SortBackwards());
  EXPECT_TRUE(r.MoveMP3sAfterGenreChange());
  // The root folder comes back with a trailing slash, and "/B/" comes back as "B"; folder 19,
  // which was never set, keeps its default name.
  EXPECT_EQ(r.MP3MoveRootDir(), "/srv/musik/");
  EXPECT_EQ(r.MP3NamePattern(), "%TRACKNR% %TITLE%");
  EXPECT_TRUE(r.UseWinAmpForLenCheck());
  EXPECT_FALSE(r.FollowFocus());
  EXPECT_FALSE(r.RenameAndMoveMP3s());
  EXPECT_EQ(r.MP3EncoderSettings, db.MP3EncoderSettings);
  EXPECT_EQ(r.WMAEncoderSettings, db.WMAEncoderSettings);
  EXPECT_EQ(r.WAVEncoderSettings, db.WAVEncoderSettings);
  EXPECT_EQ(r.LastMusicFormat, 3);
  EXPECT_EQ(r.MP3MoveSubDirs()[1], "B");
  EXPECT_EQ(r.MP3MoveSubDirs()[19], "Genre #19");
  ASSERT_EQ(r.CDNames().Count(), 2);
  EXPECT_EQ(r.CDNames().Objects(r.CDNames().IndexOf("Urlaub")), 0xDEADBEEF);
  // The 10-byte WMA block has its documented layout.
  TRegBinary wma;
  ASSERT_TRUE(reg.R("WMAEncoderSettings", wma));
  // The bitrate 0x1234 sits little-endian in bytes 2 and 3.
  EXPECT_EQ(wma, (TRegBinary{0, 0, 0x34, 0x12, 25, 44, 2, 16, 0, 0}));
}

// Values absent from the key reset some settings and leave others; numbered lists are read from 0
// up to the first gap.
TEST(DatabaseSettings, MissingValuesAndNumbering) {
  TFillFixture f;
  TRWReg reg("k", f.dir.File("k.conf"));
  f.db->SetAutoSave(-1);
  f.db->SetSortType(TSortType::stYear);
  for (int i = 0; i < 5; ++i) reg.W("MP3MoveSubDirs" + std::to_string(i), "Ordner " + std::to_string(i));
  reg.W("CDName0", "Eins");
  reg.W("CDName1", "Zwei");
  reg.W("CDSerialNr0", std::uint32_t{5});
  reg.W("CDName3", "Drei");  // after a gap: never read
  reg.W("SortType", std::int32_t{99});  // out of range: ignored
  f.db->ReadOptionsFromReg(reg);
  EXPECT_EQ(f.db->AutoSave(), 0);  // a key without "AutoSave" switches auto-save off
  EXPECT_EQ(f.db->SortType(), TSortType::stYear);
  EXPECT_EQ(f.db->MP3MoveSubDirs()[4], "Ordner 4");
  EXPECT_EQ(f.db->MP3MoveSubDirs()[5], "Genre #5");
  EXPECT_EQ(f.db->CDNames().Lines(), (std::vector<std::string>{"Eins", "Zwei"}));
  // CDName1 has no CDSerialNr1, so its number is 0.
  EXPECT_EQ(f.db->CDNames().Objects(1), 0);
  EXPECT_EQ(f.db->WMAEncoderSettings, TWMAEncoderSettings{});  // blocks missing: defaults stay

  // An empty key gives the 20 default folders; saving leaves no stale numbered values.
  TRWReg empty("e", f.dir.File("e.conf"));
  f.db->ReadOptionsFromReg(empty);
  EXPECT_EQ(f.db->MP3MoveSubDirs(), DefaultMP3MoveSubDirs());
  // These are stale numbered values beyond what the database holds, and writing must delete them.
  for (int i = 5; i < 30; ++i) reg.W("MP3MoveSubDirs" + std::to_string(i), "x");
  reg.W("CDName2", "alt");
  reg.W("CDSerialNr2", std::uint32_t{9});
  f.db->CDNames().Clear();
  f.db->CDNames().Add("Neu", 1);
  f.db->WriteOptionsToReg(reg);
  // Only the 20 folders 0 to 19 remain, and the single CD name leaves only CDName0.
  EXPECT_TRUE(reg.ValueExists("MP3MoveSubDirs19"));
  EXPECT_FALSE(reg.ValueExists("MP3MoveSubDirs20"));
  EXPECT_FALSE(reg.ValueExists("MP3MoveSubDirs29"));
  EXPECT_FALSE(reg.ValueExists("CDName1") || reg.ValueExists("CDName2") || reg.ValueExists("CDSerialNr2"));
  EXPECT_EQ(reg.R2("CDName0", std::string()), "Neu");
}

// Clients are handled view first, then player, on both write and read, although the player was
// attached first.
TEST(DatabaseSettings, AttachedComponentsInOrder) {
  TFillFixture f;
  std::vector<std::string> log;
  TRecordingClient view("View", &log), player("Player", &log);
  f.db->SetOptionsClient(TOptionsSlot::osPlaySound, &player);
  f.db->SetOptionsClient(TOptionsSlot::osSongListView, &view);
  TRWReg reg("k", f.dir.File("k.conf"));
  f.db->WriteOptionsToReg(reg);
  f.db->ReadOptionsFromReg(reg);
  EXPECT_EQ(log, (std::vector<std::string>{"write View", "write Player", "read View -", "read Player -"}));
  EXPECT_TRUE(reg.ValueExists("OwnPlayer"));
}

// Pointing XDG_CONFIG_HOME at a plain file makes creating the settings folder fail. The failure
// comes back as exactly one error message, not as an exception.
TEST(DatabaseSettings, FailedWriteIsToldThroughTheMessages) {
  TFillFixture f;
  // The settings folder would have to be made below a plain file.
  const std::string blocker = f.dir.File("keinordner");
  testsupport::WriteAll(blocker, {1});
  TScopedEnv config("XDG_CONFIG_HOME", blocker);
  f.db->WriteOptionsToReg("\\Software\\Zub\\Melvox3");
  const auto errors = f.messages.Texts(TMessageCallKind::mcErr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Die Einstellungen konnten nicht gespeichert werden."), std::string::npos) << errors[0];
}
