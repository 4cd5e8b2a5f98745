/*
 * Covers the music database's property defaults, its rules for adding songs, update nesting,
 * clearing, progress reporting and the busy check, and tag lookup, followed by free helper
 * functions: song keys across CD keys and mount points, name pattern expansion, and tag packing.
 * Each test builds its own TDbFixture, so no test depends on state left by another. Where events
 * matter, handlers are attached that append to a log, and the log's contents and order are
 * compared exactly.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/database/namepattern.h"
#include "metadata/genres.h"
#include "core/database/packtag.h"
#include "core/database/songkeys.h"
#include "dbtestutil.h"

using namespace dbtest;

TEST(MusicDatabase, DefaultsOfThePublishedProperties) {
  TDbFixture f;
  auto& db = *f.db;
  EXPECT_EQ(db.FileName(), "");
  EXPECT_EQ(db.AutoSave(), 0);
  EXPECT_FALSE(db.Modified());
  EXPECT_EQ(db.Caption(), "MusicDatabase v6.0");
  EXPECT_EQ(db.Compression(), TCompressionLevel::clFastest);
  EXPECT_TRUE(db.Asynchronous());
  EXPECT_FALSE(db.AutoDelBannedFiles());
  EXPECT_EQ(db.SortType(), TSortType::stGenre);
  EXPECT_EQ(db.SubSortType(), TSubSortType::sstGATL);
  EXPECT_FALSE(db.SortBackwards());
  EXPECT_TRUE(db.FollowFocus());
  EXPECT_FALSE(db.MoveMP3sAfterGenreChange());
  // The move root always ends with a slash, so subfolder names can be appended directly.
  EXPECT_EQ(db.MP3MoveRootDir().back(), '/');
  // There are always twenty subfolder lines, one per main genre; index 8 is "Rock, Pop".
  ASSERT_EQ(db.MP3MoveSubDirs().size(), 20u);
  EXPECT_EQ(db.MP3MoveSubDirs()[8], "Rock, Pop");
  EXPECT_EQ(db.MP3NamePattern(), "%ARTIST% - %TITLE%");
  EXPECT_TRUE(db.RenameAndMoveMP3s());
  EXPECT_FALSE(db.ReadOnly());
  EXPECT_EQ(db.Genres().Count(), 20);
}

TEST(MusicDatabase, MoveSubDirsAlwaysTwentyLines) {
  TDbFixture f;
  // Slashes at both ends are stripped ("/Pop/" becomes "Pop"), missing lines are filled as "Genre
  // #N", and 25 lines are cut down to 20.
  f.db->SetMP3MoveSubDirs({"/Pop/", "Rock"});
  ASSERT_EQ(f.db->MP3MoveSubDirs().size(), 20u);
  EXPECT_EQ(f.db->MP3MoveSubDirs()[0], "Pop");
  EXPECT_EQ(f.db->MP3MoveSubDirs()[19], "Genre #19");
  f.db->SetMP3MoveSubDirs(std::vector<std::string>(25, "x"));
  EXPECT_EQ(f.db->MP3MoveSubDirs().size(), 20u);
}

TEST(MusicDatabase, AddSongFixesMainGenreAndAddTime) {
  TDbFixture f;
  // The fourth Song argument is the main genre; both 255 and 20 lie outside the twenty genres
  // 0..19 and are stored as 0.
  auto a = Song("a.mp3", "A", "x", 255);
  // An AddTime of 0 is replaced with the current time, while a nonzero value such as 12345.25 is
  // kept unchanged.
  a.AddTime = 0;
  auto b = Song("b.mp3", "B", "y", 20);
  b.AddTime = 12345.25;
  ASSERT_GE(f.Add(a), 0);
  ASSERT_GE(f.Add(b), 0);
  const int ia = f.db->IndexOfFile(f.dir.File("a.mp3"));
  const int ib = f.db->IndexOfFile(f.dir.File("b.mp3"));
  EXPECT_EQ(f.db->Songs(ia).MainGenre, 0);
  EXPECT_EQ(f.db->Songs(ib).MainGenre, 0);
  EXPECT_GT(f.db->Songs(ia).AddTime, 40000.0);  // now, as a day count
  EXPECT_EQ(f.db->Songs(ib).AddTime, 12345.25);
  EXPECT_TRUE(f.db->Modified());
}

TEST(MusicDatabase, AddSongRefusals) {
  TDbFixture f;
  // AddSong returns -1 for a file that does not exist.
  EXPECT_EQ(f.db->AddSong(f.dir.File("missing.mp3"), Song("", "A", "T")), -1);
  f.db->BannList().Add("Bad Band - Worst Song");
  // The ban list is matched as "Artist - Title" regardless of case.
  EXPECT_EQ(f.Add(Song("ban.mp3", "bad band", "WORST song")), -1);
  f.db->BeginUpdate();
  // Adding is refused while BeginUpdate is in effect.
  EXPECT_EQ(f.Add(Song("u.mp3", "A", "T")), -1);
  f.db->EndUpdate();
  EXPECT_EQ(f.db->Count(), 0);
  // A file load adds without these tests.
  EXPECT_EQ(f.AddLoaded(Song("/nowhere/x.mp3", "Bad Band", "Worst Song")), 0);
}

// Only the first add fires OnModifiedChange, because the flag is already set afterwards; each add
// fires a change event with its index and type 1.
TEST(MusicDatabase, AddSongEventsAndModified) {
  TDbFixture f;
  std::vector<std::string> log;
  f.db->OnChange = [&](TComponent*, int index, TChangeType type) {
    log.push_back("change " + std::to_string(index) + " " + std::to_string(static_cast<int>(type)));
  };
  f.db->OnModifiedChange = [&](TComponent*) { log.push_back("modified"); };
  f.Add(Song("a.mp3", "A", "T"));
  f.Add(Song("b.mp3", "A", "T"));
  EXPECT_EQ(log, (std::vector<std::string>{"modified", "change 0 1", "change 1 1"}));
  log.clear();
  // With both trailing flags true, AddSong for a file that is already stored fires neither event.
  f.db->AddSong(f.dir.File("a.mp3"), Song("", "Z", "T"), true, true);
  EXPECT_TRUE(log.empty());
}

TEST(MusicDatabase, UpdateNestingNeverBelowZero) {
  TDbFixture f;
  f.db->BeginUpdate();
  f.db->BeginUpdate();
  EXPECT_TRUE(f.db->IsUpdating());
  f.db->EndUpdate();
  f.db->EndUpdate();
  // The third EndUpdate has no matching BeginUpdate; the count stays at 0, so the next BeginUpdate
  // gives 1.
  f.db->EndUpdate();
  EXPECT_EQ(f.db->UpdateCount(), 0);
  f.db->BeginUpdate();
  EXPECT_EQ(f.db->UpdateCount(), 1);
}

TEST(MusicDatabase, ClearEmptiesAndNotifies) {
  TDbFixture f;
  f.Add(Song("a.mp3", "A", "T", 3));
  f.db->UpdateFolders().Add("/music/");
  f.db->SetFileName("/x.mxdb");
  std::vector<std::string> log;
  f.db->OnChange = [&](TComponent*, int index, TChangeType type) {
    log.push_back("change " + std::to_string(index) + " " + std::to_string(static_cast<int>(type)));
  };
  f.db->OnClear = [&](TComponent*) { log.push_back("clear"); };
  f.db->OnOverviewChanged = [&](TComponent*) { log.push_back("overview"); };
  // Clear(true, true) fires overview, then change -1 type 2, then clear, and keeps the file name;
  // Clear(false, false) also empties the file name.
  f.db->Clear(true, true);
  EXPECT_EQ(log, (std::vector<std::string>{"overview", "change -1 2", "clear"}));
  EXPECT_EQ(f.db->Count(), 0);
  EXPECT_EQ(f.db->FileName(), "/x.mxdb");
  EXPECT_EQ(f.db->UpdateFolders().Count(), 0);
  EXPECT_EQ(f.db->Artists().Count(), 0);
  ASSERT_EQ(f.db->Genres().Count(), 20);
  // The genre list keeps its twenty lines with the counts reset to 0, unlike the artist list,
  // which is emptied.
  for (int g = 0; g < 20; ++g) EXPECT_EQ(f.db->Genres().Objects(g), 0);
  EXPECT_FALSE(f.db->Modified());
  f.db->Clear(false, false);
  EXPECT_EQ(f.db->FileName(), "");
}

TEST(MusicDatabase, ProgressValuesAndPercentages) {
  TDbFixture f;
  TMemorySongListView view;
  f.db->SetSongListView(&view);
  std::vector<std::array<int, 4>> seen;
  f.db->OnProgress = [&](TComponent*, int c, int m, int cs, int ms, TProgressType, const std::string&) {
    seen.push_back({c, m, cs, ms});
  };
  f.db->StartProgress("Test", false);
  // While busy, the caption gets " - " and the operation name appended, and EndProgress restores
  // it.
  EXPECT_EQ(f.db->Caption(), "MusicDatabase v6.0 - Test");
  EXPECT_TRUE(f.db->Busy());
  // All -1 is reported as zeros with a percent of -1.
  EXPECT_FALSE(f.db->Progress(-1, -1, -1, -1));
  // A maximum of -1 becomes 100, so 5 is 5 percent; the sub-progress 1 of 3 gives 33 percent.
  EXPECT_FALSE(f.db->Progress(5, -1, 1, 3));
  // SubProgress keeps the main values 5/100; 2 of 3 is rounded to 67 percent.
  EXPECT_FALSE(f.db->SubProgress(2, 3));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(seen[1], (std::array<int, 4>{5, 100, 1, 3}));
  EXPECT_EQ(seen[2], (std::array<int, 4>{5, 100, 2, 3}));
  ASSERT_EQ(view.ProgressShown().size(), 3u);
  EXPECT_EQ(view.ProgressShown()[0].percent, -1);
  EXPECT_EQ(view.ProgressShown()[1].percent, 5);
  EXPECT_EQ(view.ProgressShown()[1].percentSub, 33);
  EXPECT_EQ(view.ProgressShown()[2].percentSub, 67);
  f.db->CancelOperation();
  // After CancelOperation, calls with the fifth argument true return true to report the cancel;
  // the call without it returns false.
  EXPECT_TRUE(f.db->Progress(1, 2, -1, -1, true, false));
  EXPECT_TRUE(f.db->Progress(1, 2, -1, -1, true, true));
  EXPECT_FALSE(f.db->Progress(1, 2, -1, -1));
  f.db->EndProgress(false);
  EXPECT_FALSE(f.db->Busy());
  EXPECT_EQ(f.db->Caption(), "MusicDatabase v6.0");
  f.db->SetSongListView(nullptr);
}

TEST(MusicDatabase, ProgressRunsTheMessageLoopWhenAsynchronous) {
  TDbFixture f;
  int posted = 0;
  f.runtime.Post([&] { ++posted; });
  f.db->SetAsynchronous(false);
  f.db->Progress(1, 2, -1, -1);
  // When synchronous, Progress leaves posted work alone; when asynchronous, it runs the message
  // loop, so the posted task executes.
  EXPECT_EQ(posted, 0);
  f.db->SetAsynchronous(true);
  f.db->Progress(1, 2, -1, -1);
  EXPECT_EQ(posted, 1);
}

TEST(MusicDatabase, CheckBusyShowsMessageAndAbortsSilently) {
  TDbFixture f;
  f.db->StartProgress("Eins", true);
  // A second StartProgress while the first is running throws EMusicDatabaseAbort after showing the
  // wait message, and leaves the running operation and its caption as they were.
  EXPECT_THROW(f.db->StartProgress("Zwei", false), EMusicDatabaseAbort);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr),
            std::vector<std::string>{
                "Warten Sie, bis der gerade laufende Vorgang beendet wurde oder brechen Sie ihn ab."});
  EXPECT_EQ(f.db->Caption(), "MusicDatabase v6.0 - Eins");
  f.db->EndProgress(true);
  // After EndProgress(true) the update count is back at 0 and CheckBusy no longer throws.
  EXPECT_EQ(f.db->UpdateCount(), 0);
  EXPECT_NO_THROW(f.db->CheckBusy());
}

TEST(MusicDatabase, GetSongTagByNameAndMissingEntry) {
  TDbFixture f;
  f.Add(Song("a.mp3", "A", "T"));
  TID3Tag tag;
  f.db->GetSongTag(f.dir.File("a.mp3"), tag, false);
  EXPECT_EQ(tag.Artist, "A");
  try {
    // A name that is not stored throws, and the exception text contains that name.
    f.db->GetSongTag("/none.mp3", tag, false);
    FAIL();
  } catch (const EMusicDatabaseException& e) {
    EXPECT_STREQ(e.what(), "Kann den Eintrag /none.mp3 nicht mehr finden.");
  }
}

TEST(MusicDatabase, GetSongTagFromFileMergesStoredValues) {
  TDbFixture f;
  auto s = Song("m.mp3", "Stored", "Song", 7, 321);
  s.PlayCount = 9;
  s.Flags = 5;
  s.FormatText = "MPEG 1 Layer 3";
  f.Add(s);
  TID3Tag tag;
  // Reading from the file with true keeps the stored Length, PlayCount, Flags, MainGenre,
  // FormatText and AddTime wherever the file itself gives nothing.
  f.db->GetSongTag(0, tag, true);  // the empty file gives no format values
  EXPECT_EQ(tag.FileName, f.dir.File("m.mp3"));
  EXPECT_EQ(tag.Length, 321);
  EXPECT_EQ(tag.PlayCount, 9u);
  EXPECT_EQ(tag.Flags, 5u);
  EXPECT_EQ(tag.MainGenre, 7);
  EXPECT_EQ(tag.FormatText, "MPEG 1 Layer 3");
  EXPECT_EQ(tag.AddTime, 40000.5);
}

TEST(SongKeys, SameSongFileAcrossCDKeyAndMountedPath) {
  const std::vector<std::string> mounts = {"/", "/media/cd", "/home"};
  // A CD key ":XXXXXXXX:/path" matches the same path below a mount point; with true, the
  // comparison is case-sensitive.
  EXPECT_TRUE(SameSongFile(":0A1B2C3D:/Music/x.mp3", "/media/cd/Music/x.mp3", true, mounts));
  EXPECT_TRUE(SameSongFile("/media/cd/Music/x.mp3", ":0A1B2C3D:/Music/x.mp3", true, mounts));
  EXPECT_FALSE(SameSongFile(":0A1B2C3D:/music/X.mp3", "/media/cd/Music/x.mp3", true, mounts));
  EXPECT_TRUE(SameSongFile(":0A1B2C3D:/music/X.mp3", "/media/cd/Music/x.mp3", false, mounts));
  // "/" is in the mount list, so a key path also matches the same absolute path under the root.
  EXPECT_TRUE(SameSongFile(":0A1B2C3D:/usr/a.mp3", "/usr/a.mp3", true, mounts));  // below "/"
  // Keys with different numbers never match, and two empty names are not treated as the same file.
  EXPECT_FALSE(SameSongFile(":0A1B2C3D:/Music/x.mp3", ":0A1B2C3E:/Music/x.mp3", true, mounts));
  EXPECT_FALSE(SameSongFile("", "", true, mounts));
  EXPECT_TRUE(SameSongFile("/a/B.mp3", "/a/b.MP3", false, mounts));
  // Mount points are matched by whole path components, so "/media/cdrom" is not below "/media/cd"
  // and the path stays unchanged.
  EXPECT_EQ(PathBelowMountPoint("/media/cdrom/x", {"/", "/media/cd"}), "/media/cdrom/x");
}

TEST(MusicDatabase, DisplayPathNamesKnownCDsAndRegistersNewOnes) {
  TDbFixture f;
  f.db->CDNames().Add("Meine CD", 0x0A1B2C3D);
  // A known CD number is replaced with its name, and a plain path is returned unchanged.
  EXPECT_EQ(f.db->DisplayPath(":0A1B2C3D:/Music/x.mp3"), "Meine CD/Music/x.mp3");
  EXPECT_EQ(f.db->DisplayPath("/plain/x.mp3"), "/plain/x.mp3");
  EXPECT_EQ(f.db->DisplayPath(":00000000:/x.mp3"), ":00000000:/x.mp3");
  // An unknown number is shown as its hex text and is also added to CDNames, with that number as
  // its object.
  EXPECT_EQ(f.db->DisplayPath(":DEADBEEF:/y.mp3"), "DEADBEEF/y.mp3");
  const int index = f.db->CDNames().IndexOf("DEADBEEF");
  ASSERT_GE(index, 0);
  EXPECT_EQ(f.db->CDNames().Objects(index), 0xDEADBEEF);
  EXPECT_EQ(MakeCDKey(0xDEADBEEF, "/y.mp3"), ":DEADBEEF:/y.mp3");
}

TEST(NamePattern, PlaceholdersInOrder) {
  TID3Tag t;
  // Placeholder text inside a value is expanded as well, so "%ARTIST%" in the title becomes "Band"
  // after %TITLE% is filled in.
  t.Title = "Titel %ARTIST%";
  t.Artist = "Band";
  t.Track = 0;
  t.Length = 65;
  t.Genre = 17;
  t.ChannelMode = 3;
  t.Emphasis = 1;
  t.Bitrate = 192;
  t.SampleRate = 44100;
  t.PrivateBit = true;
  t.Original = true;
  // The bit for 128 is ignored, so genre 8 is named, while 20 is out of range and gives
  // "Unbekannt".
  t.MainGenre = 128 + 8;
  EXPECT_EQ(ExpandNamePattern("%TRACKNR% %TITLE%", t), "0 Titel Band");
  // Placeholders are matched in capitals only, so "%title%" is left as it is; 65 s gives "1:05" in
  // both length formats.
  EXPECT_EQ(ExpandNamePattern("%title% %LENGTHV% %LENGTHF%", t), "%title% 1:05 1:05");
  EXPECT_EQ(ExpandNamePattern("%ID3GENRE%|%KBPS%|%FRQ%|%CHANNELS%|%EMPHASIS%|%ID3FLAGS%", t),
            "Rock|192|44100|Joint Stereo|Keine|Private, Original");
  EXPECT_EQ(ExpandNamePattern("%MAINGENRE%", t), MainGenreName(8));
  t.MainGenre = 20;
  EXPECT_EQ(ExpandNamePattern("%MAINGENRE%", t), "Unbekannt");
  t.Length = 30;
  // Below a minute, %LENGTHV% switches to seconds ("30 s"), while %LENGTHF% stays "0:30".
  EXPECT_EQ(ExpandNamePattern("%LENGTHV%/%LENGTHF%", t), "30 s/0:30");
}

TEST(PackTag, ModesMoveTheirFields) {
  TID3Tag t;
  t.Year = "1999";
  t.Genre = 17;
  t.Track = 4;
  t.Length = 200;
  t.PlayCount = 7;
  t.Flags = 3;
  t.AddTime = 123.5;
  t.Comment = "c";
  TPackedTag p{};
  // Packing with mode 0 and unpacking with mode 2 restores Year, Genre and Track but leaves Length
  // at 0.
  PackTag(p, t, 0);
  TID3Tag u;
  UnpackTag(u, p, 2);
  EXPECT_EQ(u.Year, "1999");
  EXPECT_EQ(u.Genre, 17);
  EXPECT_EQ(u.Track, 4);
  EXPECT_EQ(u.Length, 0);
  PackTag(p, t, 1);
  // In mode 1 a new Length of 0 keeps the stored 200; unpacking with mode 1 gives PlayCount but
  // Flags 0.
  t.Length = 0;  // mode 1 leaves a stored value when the new one is 0
  PackTag(p, t, 1);
  UnpackTag(u, p, 1);
  EXPECT_EQ(u.Length, 200);
  EXPECT_EQ(u.PlayCount, 7u);
  EXPECT_EQ(u.Flags, 0u);
  t.Comment = "c";
  PackTag(p, t, 2);
  u.Comment = "old";
  // Mode 2 restores Flags and AddTime, and sets Comment to empty, overwriting the "old" that was
  // there before.
  UnpackTag(u, p, 2);
  EXPECT_EQ(u.Flags, 3u);
  EXPECT_EQ(u.AddTime, 123.5);
  EXPECT_EQ(u.Comment, "");
  t.Year = "2001a";
  // A year with non-digits, or one too large such as 70000, packs as 0.
  EXPECT_EQ(PackedYear(t.Year), 0);
  EXPECT_EQ(PackedYear("70000"), 0);
}
