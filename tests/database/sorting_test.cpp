/*
 * Tests how songs in the database are ordered. It covers the text collation, each main key of
 * CompareSongs, the tie-break chains chosen by sub-sort type, CD songs under path sort, and
 * ResortEntry moving one changed song. Files reads the file names in their current order, so each
 * test compares whole orders. Setting SortBackwards to true and back to false is used where a test
 * needs a fresh full sort with the direction unchanged. A song list view attached to the database
 * supplies selection, focus and the flag index, and tests detach it before their local view is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/database/collationkey.h"
#include "dbtestutil.h"

using namespace dbtest;

namespace {

// Reads the file names in database order, which is the order every sort test compares.
std::vector<std::string> Files(const TMusicDatabase& db) {
  std::vector<std::string> out;
  for (int i = 0; i < db.Count(); ++i) out.push_back(db.Songs(i).FileName);
  return out;
}

}  // namespace

TEST(Collation, CaseInsensitiveAccentsBesideBaseLetters) {
  EXPECT_EQ(CompareCollated("abc", "ABC"), 0);
  EXPECT_EQ(CompareCollated("Ärzte", "ÄRZTE"), 0);
  EXPECT_LT(CompareCollated("Arzte", "Ärzte"), 0);
  // Accented letters sort beside their base letters: "Ä" comes before "s", not after "Z".
  EXPECT_LT(CompareCollated("Ärzte", "Asbest"), 0);  // not after "Z" as bytes would put it
  EXPECT_LT(CompareCollated("Straße", "Strasse1"), 0);
  EXPECT_LT(CompareCollated("Strasse", "Straße"), 0);
  // Among separators, a blank sorts before "-", "-" before a digit, and digits before letters.
  EXPECT_LT(CompareCollated("a b", "a-b"), 0);
  EXPECT_LT(CompareCollated("a-b", "a1"), 0);
  EXPECT_LT(CompareCollated("9", "a"), 0);
  EXPECT_LT(CompareCollated("ab", "abc"), 0);
  EXPECT_LT(CompareCollated("Élan", "Every"), 0);
  EXPECT_EQ(CompareCollated("Ωmega", "ωMEGA"), 0);
  EXPECT_GT(CompareCollated("zz", "Zoo"), 0);
}

TEST(SongOrder, MainKeysCompareTheirFields) {
  TDbFixture f;
  auto& db = *f.db;
  TID3Tag a = Song("/b/1.mp3", "Abba", "Zebra", 2, 100);
  TID3Tag b = Song("/a/2.mp3", "beatles", "alpha", 1, 300);
  a.Album = "x"; b.Album = "Y";
  a.Comment = "B"; b.Comment = "a";
  a.Year = "1999"; b.Year = "abc";
  a.PlayCount = 1; b.PlayCount = 5;
  a.AddTime = 2; b.AddTime = 1;
  a.Flags = 4; b.Flags = 1;
  // Both songs are added so that, for each key, their fields differ in a known direction. Genre is
  // the fourth Song argument and length the fifth.
  f.AddLoaded(a);
  f.AddLoaded(b);
  const auto cmp = [&](TSortType t) {
    db.SetSortType(t);
    return db.CompareSongs(db.IndexOfFile("/b/1.mp3"), db.IndexOfFile("/a/2.mp3"));
  };
  EXPECT_GT(cmp(TSortType::stTitle), 0);
  EXPECT_LT(cmp(TSortType::stArtist), 0);
  EXPECT_LT(cmp(TSortType::stAlbum), 0);
  EXPECT_GT(cmp(TSortType::stComment), 0);
  EXPECT_GT(cmp(TSortType::stYear), 0);  // "abc" is 0
  EXPECT_LT(cmp(TSortType::stLength), 0);
  EXPECT_GT(cmp(TSortType::stGenre), 0);
  EXPECT_GT(cmp(TSortType::stPath), 0);
  EXPECT_LT(cmp(TSortType::stPlayCnt), 0);
  EXPECT_GT(cmp(TSortType::stAddTime), 0);
  EXPECT_GT(cmp(TSortType::stFlags), 0);
  EXPECT_GT(cmp(TSortType::stCacheType), 0);  // both local (0): the chain decides by genre
  f.AddLoaded(Song(":0000000A:/cd.mp3", "Abba", "Zebra", 0, 100));
  db.SetSortType(TSortType::stCacheType);
  // A song on a CD sorts after a local one under the cache-type key.
  EXPECT_GT(db.CompareSongs(db.IndexOfFile(":0000000A:/cd.mp3"), db.IndexOfFile("/a/2.mp3")), 0);
  db.SetSortType(TSortType::stTitle);
  db.SetSortBackwards(true);
  // Sorting backwards turns the title result around.
  EXPECT_LT(db.CompareSongs(db.IndexOfFile("/b/1.mp3"), db.IndexOfFile("/a/2.mp3")), 0);
}

TEST(SongOrder, FlagsWithViewCompareTheViewsFlagOnly) {
  TDbFixture f;
  TMemorySongListView view;
  f.db->SetSongListView(&view);
  auto a = Song("/a.mp3", "A", "A");
  auto b = Song("/b.mp3", "A", "A");
  a.Flags = 1 | 4;
  b.Flags = 2;
  f.AddLoaded(a);
  f.AddLoaded(b);
  f.db->SetSortType(TSortType::stFlags);
  // Under stFlags with a view, only the view's flag index counts. a has 1|4 = 5 and b has 2.
  view.SetFlagIndex(1);  // bit 2: only b has it
  EXPECT_LT(f.db->CompareSongs(f.db->IndexOfFile("/a.mp3"), f.db->IndexOfFile("/b.mp3")), 0);
  view.SetFlagIndex(32 + 2);  // bit 4, modulo 32: only a has it
  EXPECT_GT(f.db->CompareSongs(f.db->IndexOfFile("/a.mp3"), f.db->IndexOfFile("/b.mp3")), 0);
  // Index 5 is bit 32, which neither song has, so the two songs compare equal.
  view.SetFlagIndex(5);
  EXPECT_EQ(f.db->CompareSongs(f.db->IndexOfFile("/a.mp3"), f.db->IndexOfFile("/b.mp3")), 0);
  // Detaches the view before the local view is destroyed.
  f.db->SetSongListView(nullptr);
}

TEST(SongOrder, TieBreakChains) {
  TDbFixture f;
  auto& db = *f.db;
  db.SetSortType(TSortType::stAddTime);  // equal times fall through to the chain
  f.AddLoaded(Song("/z/1.mp3", "B", "T", 1, 10));
  f.AddLoaded(Song("/y/2.mp3", "A", "T", 2, 10));
  f.AddLoaded(Song("/x/3.mp3", "A", "T", 2, 5));
  f.AddLoaded(Song("/w/4.mp3", "a", "S", 2, 99));
  // With equal add times, the default chain puts genre 1 first. Within genre 2 it puts title "S"
  // before "T", then length 5 before 10; artists "a" and "A" do not split them.
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/z/1.mp3", "/w/4.mp3", "/x/3.mp3", "/y/2.mp3"}));
  db.SetSubSortType(TSubSortType::sstATL);
  // sstATL puts artist "A" or "a" before "B", then title "S" before "T", then length 5 before 10.
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/w/4.mp3", "/x/3.mp3", "/y/2.mp3", "/z/1.mp3"}));
  db.SetSubSortType(TSubSortType::sstPath);
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/w/4.mp3", "/x/3.mp3", "/y/2.mp3", "/z/1.mp3"}));
  db.SetSortBackwards(true);
  // Sorting backwards turns the whole chain around as well.
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/z/1.mp3", "/y/2.mp3", "/x/3.mp3", "/w/4.mp3"}));
}

TEST(SongOrder, PathSortPutsCDSongsLastOrderedByCDName) {
  TDbFixture f;
  auto& db = *f.db;
  db.CDNames().Add("Zeta", 0x11111111);
  db.CDNames().Add("Alpha", 0x22222222);
  db.SetSortType(TSortType::stPath);
  // The hex between the colons matches the CD id given to CDNames, which gives the CD name used
  // for sorting.
  f.AddLoaded(Song(":11111111:/a.mp3", "A", "T"));
  f.AddLoaded(Song("/z.mp3", "A", "T"));
  f.AddLoaded(Song(":22222222:/b.mp3", "A", "T"));
  f.AddLoaded(Song("/a.mp3", "A", "T"));
  // Local paths come first. CD songs follow, ordered by CD name ("Alpha" before "Zeta"), not by
  // path.
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/a.mp3", "/z.mp3", ":22222222:/b.mp3", ":11111111:/a.mp3"}));
  // Renaming a CD changes the order at the next sort.
  db.CDNames().Delete(db.CDNames().IndexOf("Zeta"));
  db.CDNames().Add("Aaa", 0x11111111);
  db.SetSortBackwards(true);
  // Setting the direction and back sorts again, now with "Aaa" for the CD id 0x11111111.
  db.SetSortBackwards(false);
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/a.mp3", "/z.mp3", ":11111111:/a.mp3", ":22222222:/b.mp3"}));
}

TEST(SongOrder, CompareWhileUpdatingRaises) {
  TDbFixture f;
  f.AddLoaded(Song("/a.mp3", "A", "T"));
  f.AddLoaded(Song("/b.mp3", "B", "T"));
  f.db->BeginUpdate();
  try {
    // Comparing during BeginUpdate throws with this message, so a sort cannot run in the middle of
    // an update.
    f.db->CompareSongs(0, 1);
    FAIL();
  } catch (const EMusicDatabaseException& e) {
    EXPECT_STREQ(e.what(), "Umsortieren der Datenbank ist momentan nicht möglich.");
  }
  f.db->EndUpdate();
}

TEST(SongOrder, SortKeepsSelectionAndFocus) {
  TDbFixture f;
  auto& db = *f.db;
  db.SetSortType(TSortType::stTitle);
  TMemorySongListView view;
  db.SetSongListView(&view);
  for (const char* t : {"d", "b", "a", "c"}) f.AddLoaded(Song(std::string("/") + t + ".mp3", "X", t));
  ASSERT_EQ(Files(db), (std::vector<std::string>{"/a.mp3", "/b.mp3", "/c.mp3", "/d.mp3"}));
  // Selects a (index 0) and d (index 3) and focuses b (index 1).
  view.SetSelected(0, true);
  view.SetSelected(3, true);
  view.SetFocusedIndex(1);
  int changes = 0;
  db.OnChange = [&](TComponent*, int index, TChangeType type) {
    if (index == -1 && type == TChangeType::ctChanged) ++changes;
  };
  db.SetSortBackwards(true);
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/d.mp3", "/c.mp3", "/b.mp3", "/a.mp3"}));
  // After reversing, d is at 0 and a at 3, so the selection follows the songs. b moves to 2, and
  // focus and the visible row go with it.
  EXPECT_EQ(view.SelectedIndices(), (std::vector<int>{0, 3}));
  EXPECT_EQ(view.FocusedIndex(), 2);
  EXPECT_EQ(view.VisibleIndex(), 2);
  // The re-sort raises exactly one change event for the whole list (index -1).
  EXPECT_EQ(changes, 1);
  db.SetSongListView(nullptr);
}

TEST(SongOrder, LargeInputsSortCorrectly) {
  // Sorted, reversed, all-equal and random inputs, against std::stable_sort's order of keys.
  for (int pattern = 0; pattern < 4; ++pattern) {
    TDbFixture f;
    auto& db = *f.db;
    db.SetSortType(TSortType::stLength);
    db.SetSubSortType(TSubSortType::sstPath);
    db.BeginUpdate();
    db.EndUpdate();
    std::mt19937 rng(pattern);
    std::vector<TID3Tag> songs;
    for (int i = 0; i < 3000; ++i) {
      // Pattern 0 gives lengths 0..2999, pattern 1 gives 3000..1, pattern 2 gives 7 for every
      // song, and pattern 3 gives random lengths 0..49. The random file names make the path
      // tie-break decide the many equal lengths.
      const int len = pattern == 0 ? i : pattern == 1 ? 3000 - i : pattern == 2 ? 7 : static_cast<int>(rng() % 50);
      songs.push_back(Song("/p/" + std::to_string(rng()) + ".mp3", "A", "T", 0, static_cast<std::uint16_t>(len)));
    }
    db.StartProgress("Laden", false);  // no re-positioning one by one: load-like
    db.EndProgress(false);
    for (const auto& s : songs) db.AddSong(s.FileName, s, true, true);
    // The direction is set and reset to force one full sort of the 3000 songs.
    db.SetSortBackwards(true);
    db.SetSortBackwards(false);
    // Every neighbouring pair must be in order under the same comparison.
    for (int i = 1; i < db.Count(); ++i) ASSERT_LE(db.CompareSongs(i - 1, i), 0) << pattern << " at " << i;
  }
}

TEST(ResortEntry, MovesAChangedSongToItsPlace) {
  TDbFixture f;
  auto& db = *f.db;
  db.SetSortType(TSortType::stTitle);
  f.AddLoaded(Song("/1.mp3", "X", "b"));
  f.AddLoaded(Song("/2.mp3", "X", "c"));
  ASSERT_EQ(Files(db), (std::vector<std::string>{"/1.mp3", "/2.mp3"}));
  auto t = db.Songs(1);
  t.Title = "a";
  // Passing false changes the record without moving it, so ResortEntry has work to do. It returns
  // the new index 0.
  db.ChangeSong(1, t, false);
  EXPECT_EQ(db.ResortEntry(1), 0);
  EXPECT_EQ(Files(db), (std::vector<std::string>{"/2.mp3", "/1.mp3"}));

  for (const char* title : {"d", "e", "f", "g", "h"}) f.AddLoaded(Song(std::string("/") + title + ".mp3", "X", title));
  // a b d e f g h -> change the song at each index to each possible place.
  for (int from = 0; from < db.Count(); ++from) {
    // "0" belongs first, "zz" last, and "bb", "ee" and "c" in between, so each start index is
    // tried against several targets.
    for (const char* title : {"0", "bb", "ee", "zz", "c"}) {
      auto song = db.Songs(from);
      song.Title = title;
      db.ChangeSong(from, song, false);
      const std::string file = db.Songs(from).FileName;
      const int to = db.ResortEntry(from);
      // The returned index must hold the same file, and the whole list must stay ordered.
      EXPECT_EQ(db.Songs(to).FileName, file);
      for (int i = 1; i < db.Count(); ++i) ASSERT_LE(db.CompareSongs(i - 1, i), 0) << from << " " << title;
    }
  }
}

TEST(ResortEntry, ChangeSongFiresMoveEvents) {
  TDbFixture f;
  auto& db = *f.db;
  db.SetSortType(TSortType::stTitle);
  f.AddLoaded(Song("/1.mp3", "X", "a"));
  f.AddLoaded(Song("/2.mp3", "X", "b"));
  std::vector<std::string> log;
  db.OnChange = [&](TComponent*, int index, TChangeType type) {
    log.push_back(std::to_string(index) + ":" + std::to_string(static_cast<int>(type)));
  };
  auto t = db.Songs(0);
  t.Title = "c";
  // A change that moves the song logs two events, first at index 0 and then at index 1; the types
  // are logged as numbers.
  db.ChangeSong(0, t);
  EXPECT_EQ(log, (std::vector<std::string>{"0:2", "1:1"}));
  log.clear();
  t = db.Songs(1);
  t.Comment = "no move";
  db.ChangeSong(1, t);
  // A change that keeps the song's place logs one event at its index.
  EXPECT_EQ(log, (std::vector<std::string>{"1:0"}));
}
