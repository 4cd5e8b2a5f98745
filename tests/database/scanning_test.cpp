// Adding songs: folder scans, add commands, the update and the change report.

#include <dirent.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "filltestutil.h"
#include "support/scopedenv.h"
#include "support/wavfiles.h"

using namespace filltest;
namespace fs = std::filesystem;

namespace {

// a.mp3, B.MP3 (upper case), notes.ogg, readme.txt, sub/c.wav, sub/deeper/d.mp3
void MakeTree(TFillFixture& f) {
  // Gives two MP3s and two non-music files at the top and one music file on each deeper level, so
  // a flat scan finds 2 music files and a recursive one 4: a.mp3, B.MP3, sub/c.wav and
  // sub/deeper/d.mp3.
  WriteMp3(f.Music("a.mp3"), "Queen", "Bohemian Rhapsody");
  WriteMp3(f.Music("B.MP3"), "Abba", "Waterloo");
  testsupport::WriteText(f.Music("notes.ogg"), "x");
  testsupport::WriteText(f.Music("readme.txt"), "x");
  fs::create_directories(f.Music("sub/deeper"));
  testsupport::WriteToneWav(f.Music("sub/c.wav"), 8000, 1, 0.1);
  WriteMp3(f.Music("sub/deeper/d.mp3"), "Nena", "Irgendwie Irgendwo Irgendwann");
}

std::vector<std::string> Lines(const TDbStringList& list) { return list.Lines(); }

// Deleter for TDirHandle, so an opened folder is closed when the handle dies; in the probe below,
// the temporary handle closes it at the end of that statement.
struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

// Runs `work` with the file access of an ordinary user. Root reads every folder,
// so there it runs on a thread whose filesystem user and group are "nobody":
// the kernel then drops root's right to override permissions for that thread.
void AsOrdinaryUser(const std::function<void()>& work) {
  // An ordinary user is already bound by the permission bits, so the work runs right here on the
  // calling thread.
  if (::geteuid() != 0) {
    work();
    return;
  }
  constexpr uid_t kNobody = 65534;
  // The lambda captures `work` by reference, which holds only because the thread is joined before
  // this function returns; the caller's own thread keeps root's identity throughout.
  std::thread thread([&] {
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    work();
  });
  thread.join();
}

}  // namespace

TEST(ScanFolder, ExtensionsSubfoldersAndKnownFiles) {
  REQUIRE_LAME();
  TFillFixture f;
  MakeTree(f);
  TDbStringList found;
  f.db->ScanFolder(f.Music(""), found, false);
  EXPECT_EQ(Lines(found), (std::vector<std::string>{f.Music("B.MP3"), f.Music("a.mp3")}));
  found.Clear();
  // The recursive scan adds sub/c.wav and sub/deeper/d.mp3, giving 4.
  f.db->ScanFolder(f.Music(""), found, true);
  EXPECT_EQ(found.Count(), 4);
  // A bare "mp3" without a dot is not taken as an extension.
  EXPECT_TRUE(IsMusicFile("x.WMA") && IsMusicFile("x.wav") && !IsMusicFile("x.ogg") && !IsMusicFile("mp3"));

  // Known songs are left out.
  ASSERT_GE(f.db->AddMP3(f.Music("a.mp3")), 0);
  // The database now knows a.mp3, so the recursive scan drops it: 4 - 1 = 3.
  found.Clear();
  f.db->ScanFolder(f.Music(""), found, true);
  EXPECT_EQ(found.Count(), 3);
  EXPECT_EQ(found.IndexOf(f.Music("a.mp3")), -1);
}

// Five files are reachable: a.mp3, B.MP3, c.wav, d.mp3 and e.mp3. The second path to a.mp3, the
// link back to the root and the dangling link add nothing. e.mp3 is reachable through two folder
// links and is listed once.
TEST(ScanFolder, LinksAreFollowedOnceAndNeverLoop) {
  REQUIRE_LAME();
  TFillFixture f;
  MakeTree(f);
  fs::create_directory_symlink(f.Music(""), f.Music("sub/loop"));           // back to a parent
  fs::create_symlink(f.Music("a.mp3"), f.Music("sub/also-a.mp3"));           // a file by two paths
  fs::create_symlink(f.Music("missing.mp3"), f.Music("dangling.mp3"));       // a dangling link
  fs::create_directories(f.dir.File("elsewhere"));
  WriteMp3(f.dir.File("elsewhere/e.mp3"), "Falco", "Rock Me Amadeus");
  fs::create_directory_symlink(f.dir.File("elsewhere"), f.Music("linked"));  // a folder reached by a link
  fs::create_directory_symlink(f.dir.File("elsewhere"), f.Music("sub/linked2"));
  TDbStringList found;
  f.db->ScanFolder(f.Music(""), found, true);
  EXPECT_EQ(found.Count(), 5) << testing::PrintToString(Lines(found));
  int eCount = 0;
  // Counts e.mp3 under whichever link path the scan chose; more than one would mean the linked
  // folder was walked twice.
  for (const auto& l : Lines(found)) eCount += l.ends_with("/e.mp3");
  EXPECT_EQ(eCount, 1);
}

TEST(ScanFolder, UnreadableFolderIsSkipped) {
  REQUIRE_LAME();
  TFillFixture f;
  MakeTree(f);
  // Walked after "sub": the walk must go on past the unreadable folder.
  WriteMp3(f.Music("tail/e.mp3"), "Falco", "Jeanny");
  // Both parents must be enterable by nobody, or the walk would fail before it reached sub.
  fs::permissions(f.dir.Path(), fs::perms(0755));
  fs::permissions(f.Music(""), fs::perms(0755));
  ::chmod(f.Music("sub").c_str(), 0);
  TDbStringList found;
  bool subReadable = true;
  AsOrdinaryUser([&] {
    // Probes sub with the same identity the scan runs under, so the assertion below can tell a
    // setup that failed to lock sub out apart from a fault in the scan.
    subReadable = TDirHandle(::opendir(f.Music("sub").c_str())) != nullptr;
    f.db->ScanFolder(f.Music(""), found, true);
  });
  ::chmod(f.Music("sub").c_str(), 0755);
  // This is checked only after sub's mode is restored, so a failed assertion still leaves the tree
  // removable.
  ASSERT_FALSE(subReadable) << "the test cannot make a folder unreadable";
  // sub/c.wav and sub/deeper/d.mp3 are missing, but tail/e.mp3, which is walked after sub, is
  // found.
  EXPECT_EQ(Lines(found), (std::vector<std::string>{f.Music("B.MP3"), f.Music("a.mp3"), f.Music("tail/e.mp3")}));
}

// There are 11 new songs: the 4 music files of the tree plus the 7 in many/. Progress of type 6 is
// expected at the counts 0, 5 and 10.
TEST(AddFolder, ReportsProgressAndWritesReportOnDetails) {
  REQUIRE_LAME();
  TFillFixture f;
  MakeTree(f);
  for (int i = 0; i < 7; ++i) WriteMp3(f.Music("many/m" + std::to_string(i) + ".mp3"), "Band", "Song " + std::to_string(i));
  std::vector<int> adds;
  f.db->OnProgress = [&](TComponent*, int cur, int, int, int, TProgressType type, const std::string&) {
    if (type == 6) adds.push_back(cur);
  };
  // Choosing the second button makes the database write the change report and open it, which the
  // fixture records in openedReports.
  f.messages.AnswerExt(1);  // "Details"
  {
    // Points TMPDIR at the test folder, so the report lands there as kChangeReportName; TScopedEnv
    // restores the variable when the block ends.
    const TScopedEnv tmp("TMPDIR", f.dir.Path());
    EXPECT_EQ(f.db->AddFolder(f.Music(""), true), 11);
  }
  EXPECT_EQ(adds, (std::vector<int>{0, 5, 10}));
  EXPECT_EQ(f.messages.Calls().back().text, "Es wurde(n) 11 neue(r) Song(s) in die Datenbank aufgenommen.");
  ASSERT_EQ(f.openedReports.size(), 1u);
  EXPECT_EQ(f.openedReports[0], f.dir.File(kChangeReportName));
  std::ifstream in(f.openedReports[0]);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "Folgende(r) Song(s) (11) wurde(n) neu aufgenommen:");
  // UpdateFolders then lists exactly the folder that was added, in its BSA form.
  EXPECT_EQ(f.db->UpdateFolders().Lines(), std::vector<std::string>{BSA(f.Music(""))});
  EXPECT_EQ(f.db->Count(), 11);

  // Again: nothing new; the file dialog path adds a known file and reports 0.
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->AddFolder(f.Music(""), true), 0);
  const std::vector<std::string> again{f.Music("a.mp3")};
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->AddFiles(&again), 0);
  EXPECT_EQ(f.messages.Calls().back().text, "Es wurde(n) 0 neue(r) Song(s) in die Datenbank aufgenommen.");
  // A folder that does not exist throws instead of returning 0.
  EXPECT_THROW(f.db->AddFolder(f.dir.File("nirgends"), true), EMusicDatabaseException);
}

// Cancelling from the progress callback at count 5 stops the add with the 5 songs already in, and
// the database is no longer busy afterwards.
TEST(AddFolder, CancelKeepsWhatWasAdded) {
  REQUIRE_LAME();
  TFillFixture f;
  for (int i = 0; i < 12; ++i) WriteMp3(f.Music("m" + std::to_string(i) + ".mp3"), "Band", "Song " + std::to_string(i));
  f.db->OnProgress = [&](TComponent*, int cur, int, int, int, TProgressType type, const std::string&) {
    if (type == 6 && cur == 5) f.db->CancelOperation();
  };
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->AddFolder(f.Music(""), false), 5);
  EXPECT_EQ(f.db->Count(), 5);
  EXPECT_FALSE(f.db->Busy());
}

// The ban entry matches "Abba - Waterloo" although the case differs, so only a.mp3 is added, and
// B.MP3 stays on disk while auto-delete is off.
TEST(AddSong, BannedSongsAreNotAddedAndOptionallyTrashed) {
  REQUIRE_LAME();
  TFillFixture f;
  MakeTree(f);
  f.db->BannList().Add("ABBA - WATERLOO");  // compared without regard to case
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->AddFolder(f.Music(""), false), 1);
  EXPECT_TRUE(f.trashed.empty());
  EXPECT_TRUE(fs::exists(f.Music("B.MP3")));
  // With auto-delete on, adding the banned file again adds nothing and hands the file to the
  // trash, which the fixture records in f.trashed.
  f.db->SetAutoDelBannedFiles(true);
  const std::vector<std::string> one{f.Music("B.MP3")};
  f.messages.AnswerExt(0);
  EXPECT_EQ(f.db->AddFiles(&one), 0);
  EXPECT_EQ(f.trashed, one);
}

// With rename-and-move off, the WAV is added and its bytes stay unchanged. With it on, the genre 5
// passed to AddMP3 is written into the file.
TEST(AddSong, WritesTheTagIntoTheFileWithRenameAndMove) {
  REQUIRE_LAME();
  TFillFixture f;
  fs::create_directories(f.Music(""));
  testsupport::WriteToneWav(f.Music("x.wav"), 8000, 1, 0.1);
  const auto before = testsupport::ReadAll(f.Music("x.wav"));
  f.db->SetRenameAndMoveMP3s(false);
  ASSERT_GE(f.db->AddMP3(f.Music("x.wav")), 0);
  EXPECT_EQ(testsupport::ReadAll(f.Music("x.wav")), before);
  // Removing the song makes x.wav unknown again, so the second AddMP3 really adds it.
  f.db->RemoveSong(0);
  f.db->SetRenameAndMoveMP3s(true);
  ASSERT_GE(f.db->AddMP3(f.Music("x.wav"), 5), 0);
  const auto after = testsupport::ReadAll(f.Music("x.wav"));
  EXPECT_GT(after.size(), before.size());  // the tag went to the end, the file kept its name
  TID3Tag read;
  ReadID3Tag(f.Music("x.wav"), read, {});
  EXPECT_EQ(read.MainGenre, 5);
}

// Starts with the 4 files of the tree. The USB folder is given to the probe as expected but is not
// mounted, and the CD key names a disc, so both loaded songs count as unavailable and are kept: 4
// - 1 removed + 1 added + 2 kept = 6.
TEST(UpdateDatabase, RemovesMissingKeepsAbsentMediaAndFindsNew) {
  REQUIRE_LAME();
  TFillFixture f;
  MakeTree(f);
  f.messages.AnswerExt(0);
  ASSERT_EQ(f.db->AddFolder(f.Music(""), true), 4);
  // A song on a USB disk that is not mounted and a CD that is not inserted.
  const std::string usb = f.dir.File("usb");
  f.probe->expected = {usb};
  f.AddLoaded(dbtest::Song(usb + "/x.mp3", "Kraftwerk", "Autobahn"));
  f.AddLoaded(dbtest::Song(":0A1B2C3D:/y.mp3", "Kraftwerk", "Radioaktivität"));
  fs::remove(f.Music("sub/c.wav"));
  WriteMp3(f.Music("sub/new.mp3"), "Nena", "99 Luftballons");
  f.messages.AnswerExt(0);
  const TChangeReport report = f.db->UpdateDatabase(false);
  EXPECT_EQ(report.Removed, std::vector<std::string>{f.Music("sub/c.wav")});
  EXPECT_EQ(report.Added, std::vector<std::string>{f.Music("sub/new.mp3")});
  EXPECT_EQ(report.Unavailable, 2);
  EXPECT_EQ(f.db->Count(), 6);
  EXPECT_EQ(f.messages.Calls().back().text,
            "Es wurde(n) 1 neue(r) Song(s) in die Datenbank aufgenommen und 1 nicht mehr vorhandene(r) Song(s) aus "
            "der Datenbank entfernt. 2 Song(s) wurde(n) beibehalten, da ihr Datenträger nicht verfügbar ist.");

  // Nothing changed: 0 and 0.
  f.probe->expected.clear();
  // Without the expected mount and the two unavailable songs, the update has nothing to report.
  f.db->RemoveSongByKey(usb + "/x.mp3");
  f.db->RemoveSongByKey(":0A1B2C3D:/y.mp3");
  f.messages.AnswerExt(0);
  const TChangeReport none = f.db->UpdateDatabase(false);
  EXPECT_TRUE(none.Added.empty() && none.Removed.empty() && none.Unavailable == 0);
  EXPECT_EQ(ReportText(none), "Es wurde(n) 0 neue(r) Song(s) in die Datenbank aufgenommen und 0 nicht mehr "
                              "vorhandene(r) Song(s) aus der Datenbank entfernt.");
  EXPECT_THROW(f.db->RemoveSongByKey("/gibt/es/nicht.mp3"), EMusicDatabaseException);
}

// The last argument 7 to AddMP3 gives the song a play count of 7. An update without tag checking
// keeps the stored title although the file now says Innuendo; with checking, the new title is
// taken and the play count stays.
TEST(UpdateDatabase, CheckTagsStoresChangedTags) {
  REQUIRE_LAME();
  TFillFixture f;
  f.db->SetRenameAndMoveMP3s(false);
  WriteMp3(f.Music("a.mp3"), "Queen", "Bohemian Rhapsody");
  ASSERT_GE(f.db->AddMP3(f.Music("a.mp3"), 0, false, false, false, -1, 0, 7), 0);
  WriteMp3(f.Music("a.mp3"), "Queen", "Innuendo");
  f.messages.AnswerExt(0);
  f.db->UpdateDatabase(false);
  EXPECT_EQ(f.db->Songs(0).Title, "Bohemian Rhapsody");
  f.messages.AnswerExt(0);
  f.db->UpdateDatabase(true);
  EXPECT_EQ(f.db->Songs(0).Title, "Innuendo");
  EXPECT_EQ(f.db->Songs(0).PlayCount, 7u);  // database values survive
}

// Paths under a mount point in `mounts` are present. Below /media and /run/media, and in a folder
// under /mnt, a path with no mount of its own is taken as an absent medium, while a file directly
// in /mnt is not. A path listed in the third argument is absent until it is mounted.
TEST(AbsentMedium, MountRules) {
  const std::vector<std::string> mounts{"/", "/home", "/run", "/media/u/STICK"};
  EXPECT_FALSE(OnAbsentMedium("/home/u/Music/a.mp3", mounts, {}));
  EXPECT_FALSE(OnAbsentMedium("/media/u/STICK/a.mp3", mounts, {}));
  EXPECT_TRUE(OnAbsentMedium("/media/u/OTHER/a.mp3", mounts, {}));
  EXPECT_TRUE(OnAbsentMedium("/run/media/u/DISK/a.mp3", mounts, {}));
  EXPECT_TRUE(OnAbsentMedium("/mnt/nas/a.mp3", mounts, {}));
  EXPECT_FALSE(OnAbsentMedium("/mnt/a.mp3", mounts, {}));
  EXPECT_TRUE(OnAbsentMedium("/srv/share/a.mp3", mounts, {"/srv/share"}));
  EXPECT_FALSE(OnAbsentMedium("/srv/share/a.mp3", {"/", "/srv/share"}, {"/srv/share"}));
  // Comment, root and swap lines are left out, and the escaped \040 in the mount point becomes a
  // space.
  EXPECT_EQ(ParseFstabMountPoints("# c\nUUID=1 / ext4 d 0 1\n/dev/sdb1 /mnt/usb\\040disk vfat user 0 0\n"
                                  "/dev/sda2 none swap sw 0 0\n"),
            std::vector<std::string>{"/mnt/usb disk"});
}
