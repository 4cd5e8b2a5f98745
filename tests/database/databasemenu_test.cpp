// The database's menu: its tree, its check marks and the commands behind its entries.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/database/databasemenu.h"
#include "database/dbtestutil.h"
#include "support/scopedenv.h"

namespace {

using dbtest::Song;

// A playlist stand-in: records what the database hands over.
class TRecordingQueue final : public TSongQueueLink {
public:
  explicit TRecordingQueue(const TMusicDatabase& db) : db_(db) {}
  int EnqueueSong(int songIndex) override {
    keys.push_back(db_.Songs(songIndex).FileName);
    return static_cast<int>(keys.size()) - 1;
  }
  bool PlayQueued(int entry) override {
    played.push_back(entry);
    return true;
  }
  std::vector<std::string> keys;
  std::vector<int> played;

private:
  const TMusicDatabase& db_;
};

struct TMenuFixture : dbtest::TDbFixture {
  TMemorySongListView view;
  // The queue is built from the base fixture's db. Base subobjects are constructed before members,
  // so the reference is bound to a live database.
  TRecordingQueue queue{*db};
  std::vector<std::string> opened;
  TMenuFixture() {
    // Turned off before any song is added, so the setting applies to every song the tests add.
    db->SetRenameAndMoveMP3s(false);
    db->SetSongListView(&view);
    db->SetSongQueue(&queue);
    // The test records the path and reports success, so the open-externally entry can be checked
    // by comparing the recorded paths.
    db->SetShellOpen([this](const std::string& path) {
      opened.push_back(path);
      return true;
    });
  }
  // The destructor body runs before the members (view among them) and the base's db are destroyed.
  // Detaching here keeps db from holding a pointer to a destroyed view while it is torn down.
  ~TMenuFixture() { db->SetSongListView(nullptr); }
  // Searches the whole menu tree for the command. It throws instead of dereferencing null, so a
  // missing entry fails only the test that asked for it.
  TMenuExItem& Item(int command) {
    TMenuExItem* item = db->Menu().FindCommand(command);
    if (item == nullptr) throw std::runtime_error("no entry " + std::to_string(command));
    return *item;
  }
  // Assumes view row i is database index i. Selects exactly the row whose file matches and clears
  // all others. It must be called again after anything that reorders songs.
  void MarkOnly(const std::string& file) {
    for (int i = 0; i < db->Count(); ++i) view.SetSelected(i, db->Songs(i).FileName == dir.File(file));
  }
  const TID3Tag& ByFile(const std::string& file) { return db->Songs(db->IndexOfFile(dir.File(file))); }
};

TEST(DatabaseMenu, TreeHasTheSubmenusAndEntriesInOrder) {
  TMenuFixture f;
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"Datenbank",
       {"Neue Datenbank", "Datenbank öffnen...", "Datenbank speichern", "Datenbank speichern unter...",
        "Datenbank updaten (Nur neue oder entfernte Songs suchen)...",
        "Datenbank updaten (Auch ID3-Tags auf Änderungen prüfen)...", "Songs zur Datenbank hinzufügen...",
        "Ordner zur Datenbank hinzufügen..."}},
      {"Bearbeiten",
       {"Suchen...", "Suchen im Internet...", "Weitersuchen", "Alles markieren", "Markierung umkehren",
        "Mit Filter markieren", "Markierte aus der Datenbank entfernen", "Markierte vom Datenträger entfernen",
        "~ und in die Bannlist aufnehmen", "Markierte kopieren nach ..."}},
      {"Song", {"Abspielen", "Zur PlayList hinzufügen", "Mit externem Programm öffnen", "In passendes Genre aufnehmen"}},
      {"Anordnen nach",
       {"Titel", "Artist", "Album", "Kommentar", "Jahr", "Länge", "Genre", "Pfad", "Beliebtheit", "Datum", "Flags",
        "Cache-Typ"}},
      {"Untergeordnet anordnen nach",
       {"Genre->Artist->Titel->Länge", "Artist->Titel->Länge", "Pfad", "Reihenfolge umkehren",
        "Markierung verfolgen"}},
      {"Extras",
       {"Doppelte Einträge suchen (allgemein)", "Doppelte Einträge suchen (innerhalb der Artists)",
        "Ähnlich klingende Artists suchen", "Korrektheit von Länge und Format sicherstellen",
        "Nach neuen Songs suchen", "Songs von einer Backup-CD wieder einlesen", "Brennen auf CD vorbereiten",
        "Lyrics downloaden", "Länge manuell eingeben", "Song konvertieren", "Songs von CD zwischenspeichern",
        "Zwischenspeicherungen entfernen", "Namen der CDs anpassen..."}},
      {"Übersicht",
       {"Artisten auflisten", "Alben auflisten", "Jahre auflisten", "Längen auflisten", "Genre auflisten",
        "Liste neu berechnen"}},
  };
  TMenuExItem& menu = f.db->Menu();
  EXPECT_EQ(menu.Caption(), "Musik-Datenbank");
  // ASSERT rather than EXPECT: with a different submenu count the loop below would index expected
  // out of range.
  ASSERT_EQ(menu.Count(), static_cast<int>(expected.size()));
  std::vector<int> commands;
  for (int s = 0; s < menu.Count(); ++s) {
    TMenuExItem& sub = menu.Items(s);
    EXPECT_EQ(sub.Caption(), expected[static_cast<std::size_t>(s)].first);
    std::vector<std::string> captions;
    for (int e = 0; e < sub.Count(); ++e) {
      captions.push_back(sub.Items(e).Caption());
      // Every entry must be a leaf, so the tree is exactly two levels deep below the root.
      EXPECT_EQ(sub.Items(e).Count(), 0) << sub.Items(e).Caption();
      commands.push_back(sub.Items(e).Command());
    }
    EXPECT_EQ(captions, expected[static_cast<std::size_t>(s)].second);
  }
  // Every entry has its own number.
  std::sort(commands.begin(), commands.end());
  // After sorting, equal numbers sit side by side, so adjacent_find reaches end only when all
  // commands differ. The smallest of them must be dbcNew.
  EXPECT_EQ(std::adjacent_find(commands.begin(), commands.end()), commands.end());
  EXPECT_EQ(commands.front(), dbcNew);

  // The conversion is the program's: without it its entry cannot be chosen.
  EXPECT_FALSE(f.Item(dbcConvert).Enabled());
  EXPECT_FALSE(f.Item(dbcConvert).Click());
  // These entries are enabled even with an empty database and nothing marked.
  for (const int c : {dbcCopyMarked, dbcPlay, dbcAdjustGenre, dbcCheckLength, dbcPrepareBurn, dbcManualLength,
                      dbcRecreateOverview, dbcDuplicates, dbcDuplicatesWithinArtists, dbcSimilarArtists,
                      dbcSearchNewSongs, dbcBackupCD, dbcLyrics, dbcCacheSongs, dbcRemoveCache, dbcCDNames})
    EXPECT_TRUE(f.Item(c).Enabled()) << f.Item(c).Caption();
}

TEST(DatabaseMenu, TheExtrasEntriesReachTheirCommands) {
  TMenuFixture f;
  f.Add(Song("a.mp3", "Künstler", "Lied"));
  f.Add(Song("b.mp3", "Kuenstler", "Lied"));
  std::vector<bool> duplicateModes;
  int names = 0;
  std::vector<int> converted;
  // Records the mode flag, so the expected order {false, true} shows the general search ran first
  // and the within-artists search second.
  f.db->OnShowDuplicates = [&](TComponent*, std::vector<TDuplicateRow>&, bool within) { duplicateModes.push_back(within); };
  f.db->OnEditCDNames = [&](TMusicDatabase&) {
    ++names;
    return false;
  };
  f.db->OnConvertSongs = [&](TComponent*, int selection) { converted.push_back(selection); };
  EXPECT_TRUE(f.Item(dbcDuplicates).Click());
  EXPECT_TRUE(f.Item(dbcDuplicatesWithinArtists).Click());
  EXPECT_EQ(duplicateModes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(f.Item(dbcCDNames).Click());
  EXPECT_EQ(names, 1);
  // With the conversion provided its entry hands over the marked songs.
  EXPECT_TRUE(f.Item(dbcConvert).Enabled());
  EXPECT_TRUE(f.Item(dbcConvert).Click());
  // The conversion receives kSelectMarked rather than a song index.
  EXPECT_EQ(converted, (std::vector<int>{kSelectMarked}));
  // Without the lyrics program the command says so.
  TScopedEnv path("PATH", f.dir.Path().string());
  EXPECT_TRUE(f.Item(dbcLyrics).Click());
  const auto errors = f.messages.Texts(TMessageCallKind::mcErr);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("LyricsDownloader"), std::string::npos) << errors.back();
  // The backup import starts by asking for the folder; cancelled, nothing happens.
  f.messages.AnswerDirectory(std::nullopt);
  EXPECT_TRUE(f.Item(dbcBackupCD).Click());
  EXPECT_FALSE(f.messages.Texts(TMessageCallKind::mcDirectory).empty());
}

TEST(DatabaseMenu, CheckMarksFollowThePropertiesWhicheverWayTheyChange) {
  TMenuFixture f;
  // Jahr is the fifth caption under Anordnen nach (Titel 0, Artist 1, Album 2, Kommentar 3, Jahr
  // 4), so offset 4 is the expected mark.
  f.db->SetSortType(TSortType::stYear);
  TMenuExItem& menu = f.db->Menu();
  // Returns the offsets of the checked entries among count consecutive command numbers starting at
  // first. This relies on each group's commands being contiguous.
  auto checked = [&](int first, int count) {
    std::vector<int> on;
    for (int c = first; c < first + count; ++c)
      if (f.Item(c).Checked()) on.push_back(c - first);
    return on;
  };
  EXPECT_EQ(checked(dbcSortFirst, kSortTypeCount), std::vector<int>{4});
  // Without any setter, the sub-sort mark is on offset 0 and follow-focus is on.
  EXPECT_EQ(checked(dbcSubSortFirst, kSubSortTypeCount), std::vector<int>{0});
  EXPECT_TRUE(f.Item(dbcFollowFocus).Checked());
  EXPECT_FALSE(f.Item(dbcSortBackwards).Checked());

  // By the menu...
  EXPECT_TRUE(f.Item(dbcSortFirst + 11).Click());
  EXPECT_EQ(f.db->SortType(), TSortType::stCacheType);
  EXPECT_TRUE(f.Item(dbcSubSortFirst + 2).Click());
  EXPECT_EQ(f.db->SubSortType(), TSubSortType::sstPath);
  EXPECT_TRUE(f.Item(dbcSortBackwards).Click());
  EXPECT_TRUE(f.db->SortBackwards());
  // The two toggle entries flip their property: follow-focus goes from true to false, and
  // sort-backwards from false to true.
  EXPECT_TRUE(f.Item(dbcFollowFocus).Click());
  EXPECT_FALSE(f.db->FollowFocus());
  EXPECT_EQ(checked(dbcSortFirst, kSortTypeCount), std::vector<int>{11});
  EXPECT_EQ(checked(dbcSubSortFirst, kSubSortTypeCount), std::vector<int>{2});
  EXPECT_TRUE(f.Item(dbcSortBackwards).Checked());
  EXPECT_FALSE(f.Item(dbcFollowFocus).Checked());

  // ... and by the properties (options dialog, stored settings).
  f.db->SetSortType(TSortType::stTitle);
  f.db->SetSubSortType(TSubSortType::sstATL);
  f.db->SetSortBackwards(false);
  f.db->SetFollowFocus(true);
  EXPECT_EQ(checked(dbcSortFirst, kSortTypeCount), std::vector<int>{0});
  EXPECT_EQ(checked(dbcSubSortFirst, kSubSortTypeCount), std::vector<int>{1});
  EXPECT_FALSE(f.Item(dbcSortBackwards).Checked());
  EXPECT_TRUE(f.Item(dbcFollowFocus).Checked());

  // A front that toggles the mark itself before the click gets the true state back.
  f.Item(dbcSortBackwards).SetChecked(true);
  f.db->OnMenuItemClicked.Add([](TComponent*, TMenuExItem&, std::int64_t, bool& cont) { cont = false; });
  EXPECT_TRUE(f.Item(dbcSortBackwards).Click());
  EXPECT_FALSE(f.db->SortBackwards());  // the handler stopped the built-in command
  EXPECT_FALSE(f.Item(dbcSortBackwards).Checked());
  (void)menu;
}

TEST(DatabaseMenu, OverviewEntriesChooseTheListAndRecount) {
  TMenuFixture f;
  f.Add(Song("a.mp3", "Berger", "Abend"));
  std::vector<TOVType> told;
  // The handler records both the menu-driven change and the setter call, in the order they happen.
  f.db->OnOverviewTypeChange.Add([&](TComponent*, TOVType t) { told.push_back(t); });
  int recounts = 0;
  f.db->OnOverviewChanged.Add([&](TComponent*) { ++recounts; });
  // Offset 3 is Längen auflisten, hence ovLength. The mark leaves offset 0 (Artisten auflisten).
  EXPECT_TRUE(f.Item(dbcOverviewFirst + 3).Click());
  EXPECT_EQ(f.db->OverviewType(), TOVType::ovLength);
  EXPECT_TRUE(f.Item(dbcOverviewFirst + 3).Checked());
  EXPECT_FALSE(f.Item(dbcOverviewFirst).Checked());
  f.db->SetOverviewType(TOVType::ovGenre);
  EXPECT_TRUE(f.Item(dbcOverviewFirst + 4).Checked());
  EXPECT_EQ(told, (std::vector<TOVType>{TOVType::ovLength, TOVType::ovGenre}));
  // Liste neu berechnen raises OnOverviewChanged exactly once.
  EXPECT_TRUE(f.Item(dbcRecreateOverview).Click());
  EXPECT_EQ(recounts, 1);
}

TEST(DatabaseMenu, SongAndExtrasEntriesReachTheirCommands) {
  TMenuFixture f;
  // Only this song carries a genre (4). The other two songs keep the default 0.
  TID3Tag metal = Song("m.mp3", "Metallica", "One", 4);
  f.Add(metal);
  f.Add(Song("n.mp3", "metallica", "Fuel"));
  f.Add(Song("z.mp3", "Zappa", "Peaches"));
  f.MarkOnly("n.mp3");

  // Only the marked n.mp3 is enqueued, and enqueuing alone plays nothing.
  EXPECT_TRUE(f.Item(dbcEnqueue).Click());
  EXPECT_EQ(f.queue.keys, std::vector<std::string>{f.dir.File("n.mp3")});
  EXPECT_TRUE(f.queue.played.empty());
  // The enqueue above produced entry 0. Play enqueues the song again and plays the new entry, 1.
  EXPECT_TRUE(f.Item(dbcPlay).Click());
  EXPECT_EQ(f.queue.played, std::vector<int>{1});
  EXPECT_TRUE(f.Item(dbcOpenExternally).Click());
  EXPECT_EQ(f.opened, std::vector<std::string>{f.dir.File("n.mp3")});

  EXPECT_TRUE(f.Item(dbcAdjustGenre).Click());  // same artist, other case: no question
  // Genre 4 is taken from m.mp3, the song by the same artist in other case.
  EXPECT_EQ(f.ByFile("n.mp3").MainGenre, 4);

  f.MarkOnly("n.mp3");  // the new genre moved the song to another row
  // The answer 2:05 is parsed as 2 × 60 + 5 = 125 seconds.
  f.messages.AnswerInput("2:05");
  EXPECT_TRUE(f.Item(dbcManualLength).Click());
  EXPECT_EQ(f.ByFile("n.mp3").Length, 125);

  f.MarkOnly("z.mp3");
  // z.mp3's file is the empty one written by Add. The check sets bit 4u in its flags.
  EXPECT_TRUE(f.Item(dbcCheckLength).Click());
  EXPECT_NE(f.ByFile("z.mp3").Flags & 4u, 0u);

  const std::string target = f.dir.File("kopie");
  // The kopie folder does not exist beforehand. Copying creates it and places z.mp3 inside.
  f.messages.AnswerDirectory(target);
  EXPECT_TRUE(f.Item(dbcCopyMarked).Click());
  EXPECT_TRUE(std::filesystem::exists(target + "/z.mp3"));

  const std::string burn = f.dir.File("brennen");
  f.messages.AnswerDirectory(burn);
  // Burn preparation copies the marked song and also writes Brennliste.m3u into the chosen folder.
  EXPECT_TRUE(f.Item(dbcPrepareBurn).Click());
  EXPECT_TRUE(std::filesystem::exists(burn + "/z.mp3"));
  EXPECT_TRUE(std::filesystem::exists(burn + "/Brennliste.m3u"));
  // Both queued folder answers and the input answer were used, so each command asked exactly once.
  EXPECT_EQ(f.messages.PendingAnswers(), 0u);

  // Without a playlist the command says so instead of doing nothing.
  f.db->SetSongQueue(nullptr);
  EXPECT_TRUE(f.Item(dbcPlay).Click());
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr).back(), "Keine PlayList-Komponente vorhanden.");
}

}  // namespace
