// The playlist menu and its commands, the entry operations the visual list
// uses, and the playlist's settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "core/playlist/playlistsettings.h"
#include "playlist/playlisttestutil.h"
#include "support/fakemediaprobe.h"
#include "toolsapi/rwreg.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using playlisttest::TPlayListFixture;

namespace {

// Records what the list asks of its visual list: Refresh calls are counted, FocusedIndex returns
// the field the test sets, and PlayListGone sets a flag.
class TFakeVisList final : public TVisPlayListLink {
public:
  explicit TFakeVisList(TPlayList& list) : list_(list) {}
  void Refresh() override { ++refreshes; }
  int FocusedIndex() const override { return focused; }
  // Deletes from the highest index down, so earlier deletions do not shift the indices still to
  // visit.
  void RemoveSelected() override {
    for (int i = list_.Count() - 1; i >= 0; --i)
      if (selected.count(i)) list_.Delete(i);
  }
  void PlayListGone() override { gone = true; }
  int refreshes = 0;
  int focused = -1;
  std::set<int> selected;
  bool gone = false;

private:
  TPlayList& list_;
};

Names Keys(const TPlayList& list) {
  Names keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Entry(i));
  return keys;
}

TEST(PlayListMenu, Items) {
  TPlayListFixture f;
  // Menu returns the same item on every call.
  TMenuExItem& menu = f.list->Menu();
  EXPECT_EQ(&menu, &f.list->Menu());
  EXPECT_EQ(menu.Caption(), "PlayList");
  // Nine items: the eight commands below and a separator at position 5.
  ASSERT_EQ(menu.Count(), 9);
  EXPECT_TRUE(menu.Items(5).IsSeparator());
  const struct {
    int command;
    const char* caption;
    std::uint16_t shortCut;
  } rows[] = {{101, "Neue PlayList", 0x604E},
              {102, "PlayList öffnen...", 0x604F},
              {103, "PlayList speichern", 0x6053},
              {104, "PlayList speichern unter...", 0xE053},
              {105, "PlayList als Link-Liste speichern...", 0},
              {201, "Markierte Einträge entfernen", 0x102E},
              {202, "Dieses Lied markieren", 0x6046},
              {203, "Nicht verfügbare Lieder entfernen", 0x602E}};
  // Each command is found by its number, not its position; caption and shortcut must match
  // exactly, and 105 has no shortcut.
  for (const auto& row : rows) {
    TMenuExItem* item = menu.FindCommand(row.command);
    ASSERT_NE(item, nullptr) << row.command;
    EXPECT_EQ(item->Caption(), row.caption);
    EXPECT_EQ(item->ShortCut(), row.shortCut) << row.command;
  }
}

TEST(PlayListMenu, FileCommandsThroughTheDialogs) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3"});
  TMenuExItem& menu = f.list->Menu();
  // Save without a name asks for one; the default extension is added.
  f.messages.AnswerSaveFile(f.dir.File("liste"));
  ASSERT_TRUE(menu.FindCommand(plcSave)->Click());
  EXPECT_EQ(f.list->PlayListFileName(), f.dir.File("liste.zubpl"));
  EXPECT_EQ(f.messages.Calls().back().caption, "PlayList speichern unter");
  // Now save writes there without asking.
  f.list->AddFile(f.File("c.mp3"));
  menu.FindCommand(plcSave)->Click();
  EXPECT_EQ(f.messages.PendingAnswers(), 0u);
  // New empties the list and forgets the name; open loads the chosen file.
  menu.FindCommand(plcNew)->Click();
  EXPECT_EQ(f.list->Count(), 0);
  EXPECT_EQ(f.list->PlayListFileName(), "");
  f.messages.AnswerOpenFile(f.dir.File("liste.zubpl"));
  menu.FindCommand(plcOpen)->Click();
  EXPECT_EQ(Keys(*f.list), (Names{f.dir.File("a.mp3"), f.dir.File("b.mp3"), f.dir.File("c.mp3")}));
  EXPECT_EQ(f.messages.Calls().back().caption, "PlayList öffnen");
  // Cancelled dialogs change nothing.
  f.messages.AnswerSaveFile(std::nullopt);
  menu.FindCommand(plcSaveAs)->Click();
  f.messages.AnswerDirectory(std::nullopt);
  menu.FindCommand(plcSaveLinks)->Click();
  EXPECT_EQ(f.list->PlayListFileName(), f.dir.File("liste.zubpl"));
  // The links go into the chosen folder, one per entry, named after its file.
  f.messages.AnswerDirectory(f.dir.File("links"));
  menu.FindCommand(plcSaveLinks)->Click();
  EXPECT_TRUE(fs::is_symlink(f.dir.Path() / "links" / "c.mp3"));
}

TEST(PlayListMenu, EntryCommandsWithDatabaseAndVisualList) {
  TPlayListFixture f;
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  db.SetMediaProbe(std::make_unique<testsupport::TFakeMediaProbe>());
  TMemorySongListView view;
  db.SetSongListView(&view);
  TID3Tag tag;
  ASSERT_GE(db.AddSong(f.File("a.mp3"), tag), 0);
  ASSERT_GE(db.AddSong(f.File("b.mp3"), tag), 0);
  f.list->SetMusicDatabase(&db);
  TFakeVisList vis(*f.list);
  f.list->SetVisPlayList(&vis);
  // Entries in order: b in the database, fehlt.mp3 which does not exist, the CD key with no medium
  // under the fake probe, and a in the database.
  f.list->AddFile(f.dir.File("b.mp3"));
  f.list->AddFile(f.dir.File("fehlt.mp3"));
  f.list->AddFile(":0A1B2C3D:/lied.mp3");
  f.list->AddFile(f.dir.File("a.mp3"));

  // The focused visual entry is b; marking it focuses b in the database view and selects that one
  // song.
  vis.focused = 0;
  f.list->Menu().FindCommand(plcMarkSong)->Click();
  EXPECT_EQ(view.FocusedIndex(), db.IndexOfFile(f.dir.File("b.mp3")));
  EXPECT_EQ(view.SelectedCount(), 1);
  // Removing unavailable songs drops the missing file and the CD key and keeps both database songs
  // in order.
  f.list->Menu().FindCommand(plcRemoveUnavailable)->Click();
  EXPECT_EQ(Keys(*f.list), (Names{f.dir.File("b.mp3"), f.dir.File("a.mp3")}));
  // Marked entries come from the visual list's selection; index 0 (b) is removed.
  vis.selected = {0};
  f.list->Menu().FindCommand(plcRemoveMarked)->Click();
  EXPECT_EQ(Keys(*f.list), (Names{f.dir.File("a.mp3")}));

  // The database and view are detached before the list is destroyed; its destruction calls
  // PlayListGone on the visual list.
  f.list->SetMusicDatabase(nullptr);
  db.SetSongListView(nullptr);
  f.list.reset();
  EXPECT_TRUE(vis.gone);
}

TEST(PlayListEntries, InsertMoveSortAndChanges) {
  TPlayListFixture f;
  std::vector<std::pair<int, TChangeType>> changes;
  std::pair<int, int> moved;
  // MovedFrom and MovedTo are read inside the handler, while the ctMoved notification runs.
  f.list->OnChange = [&](TComponent*, int index, TChangeType type) {
    changes.emplace_back(index, type);
    if (type == TChangeType::ctMoved) moved = {f.list->MovedFrom(), f.list->MovedTo()};
  };
  f.list->AddFile("/m/Zebra.mp3");
  // Inserting at 0 gives äpfel, Zebra, Birne, apfel, and its notification is changes[1] with index
  // 0.
  f.list->InsertFile(0, "/m/äpfel.mp3");
  f.list->AddFile("/m/Birne.mp3");
  f.list->AddFile("/m/apfel.mp3");
  EXPECT_EQ(f.list->IndexOfEntry("/m/Birne.mp3"), 2);
  // Lookup is case sensitive.
  EXPECT_EQ(f.list->IndexOfEntry("/m/birne.mp3"), -1);
  f.list->SetCurrentEntry("/m/Zebra.mp3");
  // An empty key stands for the current entry, Zebra at index 1.
  EXPECT_EQ(f.list->IndexOfEntry(""), 1);
  f.list->Move(3, 0);
  EXPECT_EQ(moved, std::make_pair(3, 0));
  // Sort ignores case and puts äpfel right after apfel and before Birne; its last notification is
  // ctChanged with index -1.
  f.list->Sort();
  EXPECT_EQ(Keys(*f.list), (Names{"/m/apfel.mp3", "/m/äpfel.mp3", "/m/Birne.mp3", "/m/Zebra.mp3"}));
  EXPECT_EQ(changes.back(), std::make_pair(-1, TChangeType::ctChanged));
  EXPECT_EQ(changes[1], std::make_pair(0, TChangeType::ctAdded));
  // Four entries, so index 4 is out of range.
  EXPECT_THROW(f.list->Delete(4), EPlayListException);
  // Song commands need a database; without one they throw, and the message states that none is
  // assigned.
  EXPECT_THROW(f.list->InsertSong(0, 0), EPlayListException);
  try {
    f.list->AddSong(0);
  } catch (const EPlayListException& e) {
    EXPECT_STREQ(e.what(),
                 "Zugriff auf die MusicDatenbank nicht mmöglich, da auf MusicDatabase kein Wert zugewiesen wurde");
  }
}

TEST(PlayListEntries, GetEntrySongReadsOnceAndOnRefresh) {
  TPlayListFixture f;
  f.AddFiles({"Künstler - Titel.mp3"});
  f.list->AddFile(f.dir.File("fehlt.mp3"));
  TID3Tag song;
  // The first call reads the entry's record from the file and stores it on the entry, with
  // FileName set to the key.
  f.list->GetEntrySong(0, false, song, false);
  EXPECT_EQ(song.FileName, f.dir.File("Künstler - Titel.mp3"));
  ASSERT_NE(f.list->EntryRecord(0), nullptr);
  const TID3Tag first = *f.list->EntryRecord(0);
  // With the file gone, the same call returns the stored record rather than reading again.
  fs::remove(f.dir.File("Künstler - Titel.mp3"));
  f.list->GetEntrySong(0, false, song, false);
  EXPECT_EQ(song, first);  // kept
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  db.SetMediaProbe(std::make_unique<testsupport::TFakeMediaProbe>());
  f.list->SetMusicDatabase(&db);
  f.list->AddFile(":0A1B2C3D:/lied.mp3");
  // Index 2 is the CD key; with the database attached and the medium absent, the result is an
  // all-default TID3Tag.
  f.list->GetEntrySong(2, true, song, false);
  EXPECT_EQ(song, TID3Tag{});  // a CD that is not there: an empty record
  f.list->SetMusicDatabase(nullptr);
}

TEST(PlayListSettings, ReadAndWrittenWithTheDatabaseSettings) {
  TPlayListFixture f;
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  f.list->SetMusicDatabase(&db);
  const std::string file = f.dir.File("einstellungen.conf");
  {
    // This TRWReg is closed at the end of the block, before the second one opens the same file.
    TRWReg reg("\\Software\\Zub\\Melvox3", file);
    f.list->SetPlayOrder(TPlayOrder::poRandom);
    f.list->SetScan(true);
    f.list->SetScanTime(4000);
    f.list->SetRepeatAll(true);
    f.list->SetCopyMp3sBeforePlay(true);
    // The database writes the attached list's settings along with its own; poRandom is stored as
    // 2.
    db.WriteOptionsToReg(reg);
    EXPECT_EQ(reg.R2(kRegPlayOrder, std::int32_t{-1}), 2);
    EXPECT_EQ(reg.R2(kRegScanTime, std::int32_t{-1}), 4000);
  }
  TPlayList other(nullptr, f.messages);
  other.SetPlaySound(f.ps.get());
  // A second list attached to the same database receives the values when the database reads its
  // settings, and scan with 4000 ms sets the player's AutoStop to match.
  other.SetMusicDatabase(&db);
  TRWReg reg("\\Software\\Zub\\Melvox3", file);
  db.ReadOptionsFromReg(reg);
  EXPECT_EQ(other.PlayOrder(), TPlayOrder::poRandom);
  EXPECT_TRUE(other.Scan());
  EXPECT_EQ(other.ScanTime(), 4000);
  EXPECT_TRUE(other.RepeatAll());
  EXPECT_TRUE(other.CopyMp3sBeforePlay());
  EXPECT_EQ(f.ps->AutoStop(), 4000);
  // Missing and out-of-range values leave the properties alone.
  reg.W(kRegPlayOrder, std::int32_t{9});
  reg.DeleteValue(kRegScanTime);
  other.ReadOptionsFromReg(reg);
  EXPECT_EQ(other.PlayOrder(), TPlayOrder::poRandom);
  EXPECT_EQ(other.ScanTime(), 4000);
  // A new list defaults to downwards, no scan, a 10000 ms scan time, no repeat and no copying.
  TPlayList fresh(nullptr, f.messages);
  EXPECT_EQ(fresh.PlayOrder(), TPlayOrder::poDownwards);
  EXPECT_FALSE(fresh.Scan());
  EXPECT_EQ(fresh.ScanTime(), 10000);
  EXPECT_FALSE(fresh.RepeatAll());
  EXPECT_FALSE(fresh.CopyMp3sBeforePlay());
  other.SetMusicDatabase(nullptr);
  f.list->SetMusicDatabase(nullptr);
}

}  // namespace
