// The song cache: copies of CD songs on the local disk.

#include "core/database/songkeys.h"
#include "filltestutil.h"

using namespace filltest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSerial = 0x0A1B2C3D;

// A CD song read from a fake medium (a folder the probe reports as mounted).
struct TCacheFixture : TFillFixture {
  std::string medium = dir.File("medium");

  int AddCDSong(const std::string& below, const std::string& artist, const std::string& title,
                std::uint8_t genre = 0) {
    WriteMp3(medium + below, artist, title);
    InsertMedium();
    TID3Tag tag;
    const int i = db->AddMP3(MakeCDKey(kSerial, below), genre);
    return i;
  }
  void InsertMedium() {
    probe->mounts = {"/", medium};
    probe->removable[medium] = kSerial;
  }
  void EjectMedium() {
    probe->mounts = {"/"};
    probe->removable.clear();
  }
  std::string CachePath(const std::string& name, int line = 0) const {
    return dir.File("root/" + db->MP3MoveSubDirs()[static_cast<std::size_t>(line)] + "/" + name);
  }
};

// A player that has one file open.
struct TOpenFilePlayer final : TPlayerFileLink {
  std::string open;
  std::vector<std::string> released, resumed;
  bool ReleaseFile(const std::string& path) override {
    if (path != open) return false;
    released.push_back(path);
    return true;
  }
  void ResumeFile(const std::string& path) override { resumed.push_back(path); }
};

}  // namespace

TEST(SongCache, MadeFoundUsedForPlayingMovedAndRemoved) {
  REQUIRE_LAME();
  TCacheFixture f;
  const int i = f.AddCDSong("/Alben/a.mp3", "Queen", "Innuendo", 8);
  ASSERT_GE(i, 0);
  const std::string key = f.db->Songs(i).FileName;
  const std::string copy = f.CachePath("Queen - Innuendo.mp3", 8);
  std::string path;
  EXPECT_FALSE(f.db->GetCachePath(f.db->Songs(i), path));
  EXPECT_EQ(path, copy);
  EXPECT_EQ(f.db->CacheIndex(f.db->Songs(i)), 0);
  EXPECT_EQ(f.db->CacheList().Entries().at(key).UseCount, 1);

  // Caching copies the file from the medium, the record written into the copy.
  EXPECT_EQ(f.db->CacheSongs(false, kSelectAll), 1);
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_TRUE(f.db->IsCached(f.db->Songs(i)));
  TID3Tag read;
  ReadID3Tag(copy, read, {});
  EXPECT_EQ(read.Title, "Innuendo");
  EXPECT_EQ(f.messages.Calls().size(), 0u);  // no question
  // Caching again leaves the copy untouched.
  const auto stamp = fs::last_write_time(copy);
  EXPECT_EQ(f.db->CacheSongs(false, i), 0);
  EXPECT_EQ(fs::last_write_time(copy), stamp);

  // Without the medium, playing takes the copy; the key stays a CD key.
  f.EjectMedium();
  EXPECT_FALSE(f.db->ResolveKey(key, false, path));
  EXPECT_TRUE(f.db->ResolveKey(key, false, path, true));
  EXPECT_EQ(path, copy);
  EXPECT_EQ(f.db->Songs(i).FileName, key);

  // A scan of the cache folder does not add the copy as a song of its own.
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->AddFolder(f.dir.File("root"), true), 0);
  EXPECT_EQ(f.db->Count(), 1);

  // Renaming the song moves its copy along.
  TID3Tag t = f.db->Songs(i);
  t.Title = "The Show Must Go On";
  f.db->UpdateMP3(key, i, true, t);
  const std::string moved = f.CachePath("Queen - The Show Must Go On.mp3", 8);
  EXPECT_FALSE(fs::exists(copy));
  ASSERT_TRUE(fs::exists(moved));
  ReadID3Tag(moved, read, {});
  EXPECT_EQ(read.Title, "The Show Must Go On");
  EXPECT_TRUE(f.db->ResolveKey(key, false, path, true));
  EXPECT_EQ(path, moved);

  // Removing deletes the copy, the player letting go of it first; the song stays.
  TOpenFilePlayer player;
  player.open = moved;
  f.db->SetPlayerLink(&player);
  EXPECT_EQ(f.db->CacheSongs(true, kSelectAll), 1);
  f.db->SetPlayerLink(nullptr);
  EXPECT_EQ(player.released, std::vector<std::string>{moved});
  EXPECT_TRUE(player.resumed.empty());
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_FALSE(f.db->IsCached(f.db->Songs(0)));
  EXPECT_FALSE(f.db->ResolveKey(key, false, path, true));
  EXPECT_EQ(f.db->Count(), 1);
  // A renamed song without a copy is cached under its new name.
  t = f.db->Songs(0);
  t.Title = "Innuendo";
  f.db->UpdateMP3(key, 0, true, t);
  f.InsertMedium();
  EXPECT_EQ(f.db->CacheSongs(false, 0), 1);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(moved));
}

TEST(SongCache, CacheTypeSortsLocalCachedUncached) {
  REQUIRE_LAME();
  TCacheFixture f;
  f.AddCDSong("/b.mp3", "Bravo", "Zwei");
  f.AddCDSong("/a.mp3", "Alpha", "Eins");
  WriteMp3(f.Music("z.mp3"), "Zulu", "Drei");
  ASSERT_GE(f.db->AddMP3(f.Music("z.mp3")), 0);
  // Cache only Bravo's song.
  for (int i = 0; i < f.db->Count(); ++i)
    if (f.db->Songs(i).Artist == "Bravo") {
      EXPECT_EQ(f.db->CacheSongs(false, i), 1);
    }
  f.db->SetSortType(TSortType::stCacheType);
  std::vector<std::string> order;
  for (int i = 0; i < f.db->Count(); ++i) order.push_back(f.db->Songs(i).Artist);
  EXPECT_EQ(order, (std::vector<std::string>{"Zulu", "Bravo", "Alpha"}));
}

TEST(SongCache, PathRulesWmaCopyAndHighGenre) {
  REQUIRE_LAME();
  TCacheFixture f;
  // A main genre beyond the folder lines uses line 0.
  const int i = f.AddCDSong("/x.mp3", "Queen", "Innuendo");
  TID3Tag high = f.db->Songs(i);
  high.FileName = MakeCDKey(kSerial, "/y.mp3");
  high.MainGenre = 25;
  std::string path;
  f.db->GetCachePath(high, path);
  EXPECT_EQ(path, f.CachePath("Queen - Innuendo.mp3", 0));
  // A copy kept as ".wma" is found while the pattern gives ".mp3".
  f.db->ClearCacheList();
  fs::create_directories(fs::path(f.CachePath("x", 0)).parent_path());
  testsupport::WriteAll(f.CachePath("Queen - Innuendo.wma", 0), {1, 2, 3});
  EXPECT_TRUE(f.db->GetCachePath(f.db->Songs(i), path));
  EXPECT_EQ(path, f.CachePath("Queen - Innuendo.wma", 0));
  // A local song has no cache path.
  TID3Tag local = f.db->Songs(i);
  local.FileName = "/music/a.mp3";
  EXPECT_FALSE(f.db->GetCachePath(local, path));
  EXPECT_EQ(path, "");
}

TEST(SongCache, AbsentMediumAskedByScriptOrGivenUp) {
  REQUIRE_LAME();
  TCacheFixture f;
  const int i = f.AddCDSong("/a.mp3", "Queen", "Innuendo");
  const std::string copy = f.CachePath("Queen - Innuendo.mp3");
  f.EjectMedium();
  // The user gives up: nothing is copied, no further question.
  f.messages.AnswerChoice(std::nullopt);
  EXPECT_EQ(f.db->CacheSongs(false, i), 0);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(f.messages.PendingAnswers(), 0u);
  ASSERT_EQ(f.messages.Calls().size(), 1u);
  EXPECT_EQ(f.messages.Calls()[0].options, std::vector<std::string>{"Andere…"});

  // "Andere…" lets the user name the folder of the medium (the probe knows its serial).
  const std::string elsewhere = f.dir.File("elsewhere");
  fs::rename(f.medium, elsewhere);
  f.probe->removable[elsewhere] = kSerial;
  f.messages.AnswerChoice(0);
  f.messages.AnswerDirectory(elsewhere);
  EXPECT_EQ(f.db->CacheSongs(false, i), 1);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(f.db->CDDrive(), elsewhere);
}

TEST(SongCache, FailedCopyAsksAndCancelEndsTheCommand) {
  REQUIRE_LAME();
  TCacheFixture f;
  TMemorySongListView view;
  f.db->SetSongListView(&view);
  f.AddCDSong("/a.mp3", "Alpha", "Eins");
  f.AddCDSong("/b.mp3", "Bravo", "Zwei");
  f.AddCDSong("/c.mp3", "Charlie", "Drei");
  // Alpha's file is gone from the medium: the copy fails; "Yes" goes on.
  fs::remove(f.medium + "/a.mp3");
  view.SetItemCount(f.db->Count());
  for (int i = 0; i < f.db->Count(); ++i) view.SetSelected(i, true);
  f.messages.AnswerBox(TModalResult::mrYes);
  EXPECT_EQ(f.db->CacheSongs(false, kSelectMarked), 2);
  ASSERT_EQ(f.messages.Texts(TMessageCallKind::mcBox).size(), 1u);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcBox)[0],
            "Die Datei " + f.CachePath("Alpha - Eins.mp3") + " konnte nicht gecachet werden. Trotzdem fortfahren?");
  EXPECT_TRUE(fs::exists(f.CachePath("Charlie - Drei.mp3")));
  // Cancel keeps what was done and ends the command.
  fs::remove(f.CachePath("Bravo - Zwei.mp3"));
  fs::remove(f.CachePath("Charlie - Drei.mp3"));
  f.db->ClearCacheList();
  f.messages.AnswerBox(TModalResult::mrCancel);
  EXPECT_EQ(f.db->CacheSongs(false, kSelectAll), 0);
  EXPECT_FALSE(fs::exists(f.CachePath("Bravo - Zwei.mp3")));
  EXPECT_FALSE(f.db->Busy());
  f.db->SetSongListView(nullptr);
}
