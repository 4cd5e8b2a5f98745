// Pattern names, renaming and moving after an edit, the trash and recycle
// folder, removing marked songs and the ban list.

#include <sys/mount.h>
#include <unistd.h>

#include "core/database/filemove.h"
#include "core/database/namepattern.h"
#include "toolsapi/text.h"
#include "filltestutil.h"

using namespace filltest;
namespace fs = std::filesystem;

namespace {

// Fills every field the placeholder tests read. Length 3725 s is 3600 + 120 + 5, which the
// expected text shows as "1:02:05". Track 0 still expands to "0".
TID3Tag FullTag() {
  TID3Tag t;
  t.Title = "Titel";
  t.Artist = "Künstler";
  t.Album = "Album";
  t.Year = "1984";
  t.Comment = "Kommentar";
  t.FormatText = "MPEG 1.0 Layer III";
  t.Length = 3725;
  t.Genre = 17;
  t.Bitrate = 192;
  t.SampleRate = 44100;
  t.ChannelMode = 3;
  t.Emphasis = 1;
  t.Track = 0;
  t.Copyrighted = true;
  t.Original = true;
  t.MainGenre = 8;
  return t;
}

// A second filesystem for the cross-device move; unmounted at the end.
struct TTmpfs {
  std::string path;
  bool mounted = false;
  // The mount point is created first because mounting needs an existing directory. The mount fails
  // without the needed rights, which leaves mounted false so the test can skip.
  explicit TTmpfs(const std::string& p) : path(p) {
    fs::create_directories(p);
    mounted = ::mount("melvox-test", p.c_str(), "tmpfs", 0, "size=8m") == 0;
  }
  ~TTmpfs() {
    // A detached unmount lets the mount go even if something still holds it. The destructor only
    // unmounts what the constructor mounted.
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
};

// Adds a real song without writing its tag.
int AddReal(TFillFixture& f, const std::string& path, const std::string& artist, const std::string& title) {
  // Turns renaming off for AddMP3 only, so the song keeps the given path, then restores the
  // caller's setting. The return value is AddMP3's index, which callers check is not negative.
  WriteMp3(path, artist, title);
  const bool rename = f.db->RenameAndMoveMP3s();
  f.db->SetRenameAndMoveMP3s(false);
  const int index = f.db->AddMP3(path);
  f.db->SetRenameAndMoveMP3s(rename);
  return index;
}

}  // namespace

TEST(NamePattern, EveryPlaceholder) {
  const TID3Tag t = FullTag();
  EXPECT_EQ(ExpandNamePattern("%TITLE%|%ARTIST%|%ALBUM%|%YEAR%|%COMMENT%|%FORMAT%", t),
            "Titel|Künstler|Album|1984|Kommentar|MPEG 1.0 Layer III");
  // The expected names here map the tag's numbers: genre 17 gives "Rock", channel mode 3 gives
  // "Joint Stereo" and emphasis 1 gives "Keine".
  EXPECT_EQ(ExpandNamePattern("%LENGTHV%|%LENGTHF%|%ID3GENRE%|%KBPS%|%FRQ%|%CHANNELS%|%EMPHASIS%", t),
            "1:02:05|1:02:05|Rock|192|44100|Joint Stereo|Keine");
  EXPECT_EQ(ExpandNamePattern("%TRACKNR% %TITLE%|%ID3FLAGS%|%MAINGENRE%", t),
            "0 Titel|Copyrighted, Original|" + ExpandNamePattern("%MAINGENRE%", t));
  TID3Tag s = t;
  s.Length = 59;
  s.Title = "Best of %ARTIST%";
  // Under a minute, %LENGTHV% gives "59 s" while %LENGTHF% keeps "0:59". The %ARTIST% inside the
  // title value is expanded as well.
  EXPECT_EQ(ExpandNamePattern("%LENGTHV% %LENGTHF% %TITLE%", s), "59 s 0:59 Best of Künstler");
  // Placeholders match only in upper case; any other spelling stays as literal text.
  EXPECT_EQ(ExpandNamePattern("%title% %Artist%", t), "%title% %Artist%");
}

TEST(NamePattern, CreateMP3NameKeepsFolderAndExtension) {
  TFillFixture f;
  TID3Tag t = FullTag();
  t.Title = "AC/DC: Live?";
  // The name follows "artist - title" in the old folder with the old extension's case. "/" in the
  // title becomes "_", while ":" and "?" are kept.
  EXPECT_EQ(f.db->CreateMP3Name("/m/x/old.MP3", t), "/m/x/Künstler - AC_DC: Live?.MP3");
  t.Title = std::string(400, 'a');
  // A 400-character title is cut so that the file name stays within 255 bytes and still ends with
  // the extension.
  const std::string name = ExtractFileName(f.db->CreateMP3Name("/m/x/old.mp3", t));
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".mp3"));
}

TEST(UpdateMP3, RenamesInOwnFolderAndWritesTag) {
  REQUIRE_LAME();
  TFillFixture f;
  const int i = AddReal(f, f.Music("x/track01.mp3"), "Queen", "Innuendo");
  ASSERT_GE(i, 0);
  TID3Tag t = f.db->Songs(i);
  t.Title = "Bohemian Rhapsody";
  // Passing true renames the file after the pattern in its own folder and writes the tag, so the
  // database key changes with it.
  f.db->UpdateMP3(t.FileName, i, true, t);
  EXPECT_EQ(f.Keys(), std::set<std::string>{f.Music("x/Queen - Bohemian Rhapsody.mp3")});
  EXPECT_FALSE(fs::exists(f.Music("x/track01.mp3")));
  TID3Tag read;
  ReadID3Tag(f.Music("x/Queen - Bohemian Rhapsody.mp3"), read, {});
  EXPECT_EQ(read.Title, "Bohemian Rhapsody");

  // Genre move into MP3MoveSubDirs; main genre 0 uses no genre folder.
  f.db->SetMoveMP3sAfterGenreChange(true);
  TID3Tag g = f.db->Songs(0);
  g.MainGenre = 8;
  // With genre moves on, main genre 8 sends the file to "root/Rock, Pop".
  f.db->UpdateMP3(g.FileName, 0, true, g);
  EXPECT_EQ(f.Keys(), std::set<std::string>{f.dir.File("root/Rock, Pop/Queen - Bohemian Rhapsody.mp3")});
  g = f.db->Songs(0);
  g.MainGenre = 0;
  g.Title = "Innuendo";
  // A later edit with main genre 0 only renames the file; it stays in the genre folder it is
  // already in.
  f.db->UpdateMP3(g.FileName, 0, true, g);
  EXPECT_EQ(f.Keys(), std::set<std::string>{f.dir.File("root/Rock, Pop/Queen - Innuendo.mp3")});
}

// Names are bytes; a rename by the pattern gives a UTF-8 name, the record
// moves to the new key with its play count and flags.
TEST(UpdateMP3, RenamesNamesThatAreNotUtf8ToUtf8KeepingTheRecord) {
  REQUIRE_LAME();
  TFillFixture f;
  TID3Tag t = FullTag();
  // The name built from a song whose path has a non-UTF-8 extension is still valid UTF-8.
  EXPECT_TRUE(IsValidUtf8(ExtractFileName(f.db->CreateMP3Name("/m/x/alt.mp\xFF", t))));
  int n = 0;
  // Three file names that are not valid UTF-8, each added and then renamed in turn.
  for (const std::string name : {"kaputt\xFF\xFE.mp3", "\x83\x65\x83\x58\x83\x67.mp3", "halb\xE2\x82.mp3"}) {
    SCOPED_TRACE(name);
    const std::string old = f.Music(name);
    const int added = AddReal(f, old, "Band", "Lied");
    ASSERT_GE(added, 0);
    TID3Tag counted = f.db->Songs(added);
    counted.PlayCount = 7;
    counted.Flags = 4;
    // Passing false stores the play count and flags without renaming, so the next rename has
    // something to carry over.
    f.db->UpdateMP3(old, added, false, counted);
    const int i = f.db->IndexOfFile(old);
    ASSERT_GE(i, 0);
    TID3Tag renamed = f.db->Songs(i);
    // The counter n gives each song its own target name, so the three renames never collide.
    renamed.Title = "Lied " + std::to_string(++n);
    f.db->UpdateMP3(old, i, true, renamed);
    const std::string target = f.Music("Band - Lied " + std::to_string(n) + ".mp3");
    EXPECT_EQ(f.db->IndexOfFile(old), -1);
    const int j = f.db->IndexOfFile(target);
    ASSERT_GE(j, 0);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(f.db->Songs(j).PlayCount, 7u);
    EXPECT_EQ(f.db->Songs(j).Flags, 4u);
  }
}

TEST(UpdateMP3, TargetExistsThreeAnswers) {
  REQUIRE_LAME();
  TFillFixture f;
  AddReal(f, f.Music("a.mp3"), "Queen", "One");
  AddReal(f, f.Music("Queen - Two.mp3"), "Queen", "Two");
  // Looks the song up again on each call, because removals and re-adds shift the indexes.
  const auto edit = [&](const std::string& title) {
    const int i = f.db->IndexOfFile(f.Music("a.mp3"));
    TID3Tag t = f.db->Songs(i);
    t.Title = title;
    f.db->UpdateMP3(t.FileName, i, true, t);
  };
  // Cancel: nothing changes, the command ends silently.
  f.messages.AnswerExt(kExtMessageCancelled);
  // Cancelling the "already exists" question throws EMusicDatabaseAbort and leaves both songs and
  // titles as they were.
  EXPECT_THROW(edit("Two"), EMusicDatabaseAbort);
  EXPECT_EQ(f.db->Count(), 2);
  EXPECT_EQ(f.db->Songs(f.db->IndexOfFile(f.Music("a.mp3"))).Title, "One");
  EXPECT_EQ(f.messages.Calls().back().text, "Die Datei " + f.Music("Queen - Two.mp3") + " existiert bereits.");
  // "Quelle löschen": this song and its file go.
  f.messages.AnswerExt(1);
  // Answer 1 keeps the existing target and removes the edited song: a.mp3 goes to the trash.
  edit("Two");
  EXPECT_EQ(f.Keys(), std::set<std::string>{f.Music("Queen - Two.mp3")});
  EXPECT_EQ(f.trashed, std::vector<std::string>{f.Music("a.mp3")});
  // "Ziel löschen": the old target goes to the trash first, then the move.
  AddReal(f, f.Music("a.mp3"), "Queen", "One");
  f.messages.AnswerExt(0);
  // Answer 0 sends the existing "Queen - Two.mp3" to the trash first, then moves a.mp3 there and
  // writes the new title into its tag.
  edit("Two");
  EXPECT_EQ(f.Keys(), std::set<std::string>{f.Music("Queen - Two.mp3")});
  EXPECT_EQ(f.trashed.back(), f.Music("Queen - Two.mp3"));
  TID3Tag read;
  ReadID3Tag(f.Music("Queen - Two.mp3"), read, {});
  EXPECT_EQ(read.Title, "Two");
  // The old target could not go to the trash (nor the recycle folder): nothing is overwritten.
  AddReal(f, f.Music("a.mp3"), "Queen", "One");
  f.trashWorks = false;
  // A folder under /proc cannot be created, so the recycle folder is no fallback here either.
  f.db->SetRecycleFolder("/proc/melvox-no-such-place");
  f.messages.AnswerExt(0);
  edit("Two");
  EXPECT_TRUE(fs::exists(f.Music("a.mp3")));
  EXPECT_EQ(f.db->Count(), 1);  // the target's song left the database, its file stayed
  EXPECT_EQ(f.messages.Calls().back().text,
            "Kann die Datei " + f.Music("a.mp3") + " nicht nach " + f.Music("Queen - Two.mp3") + " verschieben.");
  EXPECT_EQ(f.db->Songs(0).FileName, f.Music("a.mp3"));
}

TEST(UpdateMP3, FailedMoveKeepsNameAndKey) {
  REQUIRE_LAME();
  TFillFixture f;
  f.db->SetMoveMP3sAfterGenreChange(true);
  testsupport::WriteText(f.dir.File("root"), "a file where the folder should be");
  AddReal(f, f.Music("a.mp3"), "Queen", "One");
  TID3Tag t = f.db->Songs(0);
  t.MainGenre = 3;
  // "root" is a plain file here, so the genre folder cannot be made. The move fails, but the new
  // main genre is still stored.
  f.db->UpdateMP3(t.FileName, 0, true, t);
  EXPECT_EQ(f.db->Songs(0).FileName, f.Music("a.mp3"));
  EXPECT_EQ(f.db->Songs(0).MainGenre, 3);
  EXPECT_TRUE(fs::exists(f.Music("a.mp3")));
  // The failed move reports exactly one error.
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr).size(), 1u);
}

TEST(FileMove, AcrossFilesystemsCopiesFlushesAndRemoves) {
  TFillFixture f;
  // A tmpfs inside the test folder gives a second filesystem, so the move must copy instead of
  // rename.
  TTmpfs other(f.dir.File("other"));
  if (!other.mounted) GTEST_SKIP() << "Kann kein tmpfs einhängen (keine Rechte): kein zweites Dateisystem";
  const testsupport::Bytes data(300000, 7);
  testsupport::WriteAll(f.dir.File("src.mp3"), data);
  testsupport::WriteText(other.path + "/taken.mp3", "old");
  // An existing target is never replaced, and the source keeps all 300000 bytes.
  EXPECT_EQ(MoveFileNoReplace(f.dir.File("src.mp3"), other.path + "/taken.mp3"), TMoveResult::mrTargetExists);
  EXPECT_EQ(testsupport::ReadAll(f.dir.File("src.mp3")), data);
  // The injected fault throws during the copy. The move reports mrFailed, and the empty function
  // passed afterwards removes the fault again.
  SetMoveCopyFault([] { throw std::runtime_error("fault"); });
  EXPECT_EQ(MoveFileNoReplace(f.dir.File("src.mp3"), other.path + "/new/x.mp3"), TMoveResult::mrFailed);
  SetMoveCopyFault({});
  EXPECT_TRUE(fs::exists(f.dir.File("src.mp3")));
  EXPECT_FALSE(fs::exists(other.path + "/new/x.mp3"));
  EXPECT_TRUE(fs::is_empty(other.path + "/new"));  // no temporary file left
  // Without the fault the same move copies the data, which the test compares byte for byte, and
  // removes the source.
  EXPECT_EQ(MoveFileNoReplace(f.dir.File("src.mp3"), other.path + "/new/x.mp3"), TMoveResult::mrMoved);
  EXPECT_EQ(testsupport::ReadAll(other.path + "/new/x.mp3"), data);
  EXPECT_FALSE(fs::exists(f.dir.File("src.mp3")));
}

TEST(DeleteSongFile, TrashThenRecycleFolderWithFreeNamesThenMessage) {
  TFillFixture f;
  // A CD-style path and an empty name both report success without trashing anything, as the count
  // of one trashed file after the next call shows.
  EXPECT_TRUE(f.db->DeleteSongFile(":0A1B2C3D:/x.mp3", false));
  EXPECT_TRUE(f.db->DeleteSongFile("", false));
  testsupport::WriteText(f.dir.File("a.mp3"), "1");
  EXPECT_TRUE(f.db->DeleteSongFile(f.dir.File("a.mp3"), false));
  EXPECT_EQ(f.trashed.size(), 1u);
  f.trashWorks = false;
  // With the trash off, each delete goes to the recycle folder. A taken name gets " (1)", then "
  // (2)", before the extension, so files 2, 3 and 4 all survive.
  for (const char* content : {"2", "3", "4"}) {
    testsupport::WriteText(f.dir.File("a.mp3"), content);
    EXPECT_TRUE(f.db->DeleteSongFile(f.dir.File("a.mp3"), false));
  }
  EXPECT_EQ(testsupport::ReadAll(f.dir.File("recycle/a.mp3")), testsupport::Bytes{'2'});
  EXPECT_EQ(testsupport::ReadAll(f.dir.File("recycle/a (1).mp3")), testsupport::Bytes{'3'});
  EXPECT_EQ(testsupport::ReadAll(f.dir.File("recycle/a (2).mp3")), testsupport::Bytes{'4'});
  f.db->SetRecycleFolder("/proc/melvox-no-such-place");
  testsupport::WriteText(f.dir.File("b.mp3"), "5");
  // When neither the trash nor the recycle folder works, both calls return false and leave the
  // file in place. Passing true selects the ban-list wording of the error.
  EXPECT_FALSE(f.db->DeleteSongFile(f.dir.File("b.mp3"), true));
  EXPECT_FALSE(f.db->DeleteSongFile(f.dir.File("b.mp3"), false));
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr),
            (std::vector<std::string>{"Kann die in der Bann-Liste eingetragene Datei " + f.dir.File("b.mp3") +
                                          " nicht in den Papierkorb verschieben.",
                                      "Kann die Datei " + f.dir.File("b.mp3") + " nicht in den Papierkob verschieben."}));
  EXPECT_TRUE(fs::exists(f.dir.File("b.mp3")));
}

TEST(RemoveMarked, AsksOnceRemovesAndBans) {
  TFillFixture f;
  TMemorySongListView view;
  f.db->SetSongListView(&view);
  for (const char* t : {"Eins", "Zwei", "Drei"}) f.Add(dbtest::Song(std::string(t) + ".mp3", "Band", t));
  const auto mark = [&](const std::string& title) {
    for (int i = 0; i < f.db->Count(); ++i)
      if (f.db->Songs(i).Title == title) view.SetSelected(i, true);
  };
  mark("Eins");
  f.messages.AnswerWarn(false);
  // Declining the warning removes nothing.
  f.db->RemoveMarked(false);
  EXPECT_EQ(f.db->Count(), 3);
  f.messages.AnswerWarn(true);
  // Passing false removes the song from the database only: its file stays and nothing goes to the
  // trash.
  f.db->RemoveMarked(false);
  EXPECT_EQ(f.db->Count(), 2);
  EXPECT_TRUE(fs::exists(f.dir.File("Eins.mp3")));
  EXPECT_TRUE(f.trashed.empty());

  for (int i = 0; i < f.db->Count(); ++i) view.SetSelected(i, true);
  f.messages.AnswerWarn(true);
  // After one confirmation, every marked song leaves the database, its file goes to the trash and
  // an "artist - title" line joins the ban list.
  f.db->RemoveMarkedAndBan();
  EXPECT_EQ(f.db->Count(), 0);
  EXPECT_EQ(f.db->BannList().Lines(), (std::vector<std::string>{"Band - Drei", "Band - Zwei"}));
  EXPECT_EQ(f.trashed.size(), 2u);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcWarn).back(),
            "Sollen wirklich alle markierten Songs aus der Datenbank und vom Datenträger entfernt, sowie in die "
            "Bannlist aufgenommen werden?");
  f.db->SaveBannList(f.dir.File("ban.str"));
  f.db->BannList().Clear();
  // Saving, clearing and loading the ban list brings back both entries.
  f.db->LoadBannList(f.dir.File("ban.str"));
  EXPECT_EQ(f.db->BannList().Count(), 2);
  // Detaches the view before it is destroyed, because the view was declared after the fixture and
  // goes first.
  f.db->SetSongListView(nullptr);
}
