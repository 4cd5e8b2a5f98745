/*
 * Covers the captions that group years and lengths, and the overview lists the database keeps of
 * artists, years, lengths and genres. These lists hold one line per group, with its song count as
 * the object and the lines in rank order. AddToOVList and RemoveFromOVList adjust the counts and
 * fire insert, update and delete events, which an attached overview view mirrors. The lists are
 * read-only from outside and change only through the song operations or RecreateOverViewList.
 */
#include <gtest/gtest.h>

#include "core/database/overviewgroups.h"
#include "dbtestutil.h"

using namespace dbtest;

TEST(OverviewGroups, YearAndLengthCaptions) {
  EXPECT_EQ(YearGroup(YearNumber("99")), "Vor 1900");
  EXPECT_EQ(YearGroup(YearNumber("98")), "In den 90ern");
  EXPECT_EQ(YearGroup(YearNumber("5")), "2000 bis heute");
  EXPECT_EQ(YearGroup(YearNumber("abc")), "Unbekannt");
  // The boundaries are checked on both sides: 1949 and 1950, 2050 and 2051.
  EXPECT_EQ(YearGroup(1949), "1900 bis 1949");
  EXPECT_EQ(YearGroup(1950), "In den 50ern");
  EXPECT_EQ(YearGroup(2050), "2000 bis heute");
  EXPECT_EQ(YearGroup(2051), "In ferner Zukunft :)");
  // A length of 0 gets its own error group; 59 and 60 seconds fall on either side of the first
  // minute boundary.
  EXPECT_EQ(LengthGroup(0), "Fehlerhafte Angabe");
  EXPECT_EQ(LengthGroup(59), "Unter einer Minute");
  EXPECT_EQ(LengthGroup(60), "1 bis 2 Minuten");
  EXPECT_EQ(LengthGroup(239), "3 bis 4 Minuten");
  EXPECT_EQ(LengthGroup(299), "4 bis 5 Minuten");
  EXPECT_EQ(LengthGroup(599), "5 bis 10 Minuten");
  EXPECT_EQ(LengthGroup(3599), "10 Minuten bis 1 Stunde");
  EXPECT_EQ(LengthGroup(3600), "Über 1 Stunde");
  // An unknown caption ranks 255, after every known group.
  EXPECT_EQ(YearGroupRank("Nicht da"), 255);
}

TEST(Overview, ListsCountSongsInRankOrder) {
  TDbFixture f;
  auto a = Song("a.mp3", "Queen", "A", 3, 200);
  a.Year = "1955";
  // "queen" is merged with "Queen" regardless of case, keeping the first spelling, with a count of
  // 2.
  auto b = Song("b.mp3", "queen", "B", 3, 30);
  b.Year = "1890";
  auto c = Song("c.mp3", "Abba", "C", 5, 200);
  f.Add(a);
  f.Add(b);
  f.Add(c);
  const auto& artists = f.db->Artists();
  ASSERT_EQ(artists.Count(), 2);
  EXPECT_EQ(artists.Strings(0), "Abba");
  EXPECT_EQ(artists.Strings(1), "Queen");
  EXPECT_EQ(artists.Objects(1), 2);
  const auto& years = f.db->Years();
  ASSERT_EQ(years.Count(), 3);
  // The song without a year counts as "Unbekannt", which ranks first; "Vor 1900" ranks before the
  // 1950s.
  EXPECT_EQ(years.Strings(0), "Unbekannt");
  EXPECT_EQ(years.Strings(1), "Vor 1900");  // before "In den 50ern" by rank
  EXPECT_EQ(years.Strings(2), "In den 50ern");
  ASSERT_EQ(f.db->Lengths().Count(), 2);
  EXPECT_EQ(f.db->Lengths().Strings(0), "Unter einer Minute");
  // Genre counts are indexed by main genre: two songs in genre 3 and one in genre 5.
  EXPECT_EQ(f.db->Genres().Objects(3), 2);
  EXPECT_EQ(f.db->Genres().Objects(5), 1);
}

TEST(Overview, EventsForInsertUpdateDeleteAndView) {
  TDbFixture f;
  TMemoryOverviewView view;
  f.db->SetOverviewView(&view);
  std::vector<std::string> log;
  f.db->OnOverviewInsert = [&](TComponent*, TOVType t, int i, const std::string& c, int n) {
    log.push_back("ins " + std::to_string(static_cast<int>(t)) + " " + std::to_string(i) + " " + c + " " +
                  std::to_string(n));
  };
  f.db->OnOverviewUpdate = [&](TComponent*, TOVType t, int i, int n) {
    log.push_back("upd " + std::to_string(static_cast<int>(t)) + " " + std::to_string(i) + " " + std::to_string(n));
  };
  f.db->OnOverviewDelete = [&](TComponent*, TOVType t, int i) {
    log.push_back("del " + std::to_string(static_cast<int>(t)) + " " + std::to_string(i));
  };
  auto& artists = f.db->OverviewList(TOVType::ovArtist);
  f.db->AddToOVList(TOVType::ovArtist, artists, "Mia");
  // A second spelling raises the existing line's count to 2 with an update event instead of an
  // insert.
  f.db->AddToOVList(TOVType::ovArtist, artists, "MIA");
  // "Abba" is inserted at index 0, which moves Mia to index 1.
  f.db->AddToOVList(TOVType::ovArtist, artists, "Abba");
  f.db->RemoveFromOVList(TOVType::ovArtist, artists, "mia");
  // At count 1 a removal deletes the line; removing "Unbekannt", which is not in the list, fires
  // nothing.
  f.db->RemoveFromOVList(TOVType::ovArtist, artists, "Mia");
  f.db->RemoveFromOVList(TOVType::ovArtist, artists, "Unbekannt");
  auto& genres = f.db->OverviewList(TOVType::ovGenre);
  f.db->AddToOVList(TOVType::ovGenre, genres, "4");
  f.db->AddToOVList(TOVType::ovGenre, genres, "20");
  f.db->AddToOVList(TOVType::ovGenre, genres, "x");
  f.db->RemoveFromOVList(TOVType::ovGenre, genres, "4");
  // The count stays at 0 instead of going negative, and an update event still fires.
  f.db->RemoveFromOVList(TOVType::ovGenre, genres, "4");
  EXPECT_EQ(log, (std::vector<std::string>{"ins 0 0 Mia 1", "upd 0 0 2", "ins 0 0 Abba 1", "upd 0 1 1", "del 0 1",
                                           "upd 4 4 1", "upd 4 4 0", "upd 4 4 0"}));
  EXPECT_EQ(view.Log().size(), log.size());
  // The view logs the same events in its own wording.
  EXPECT_EQ(view.Log()[0], "insert 0 0 Mia 1");
  f.db->SetOverviewView(nullptr);
}

TEST(Overview, RemovingLastSongOfArtistKeepsGenreLine) {
  TDbFixture f;
  f.Add(Song("a.mp3", "Solo", "A", 9));
  auto& db = *f.db;
  db.RemoveFromOVList(TOVType::ovArtist, db.OverviewList(TOVType::ovArtist), "Solo");
  // The artist line is deleted, while the genre line stays in place with a count of 0.
  db.RemoveFromOVList(TOVType::ovGenre, db.OverviewList(TOVType::ovGenre), "9");
  EXPECT_EQ(db.Artists().Count(), 0);
  EXPECT_EQ(db.Genres().Count(), 20);
  EXPECT_EQ(db.Genres().Objects(9), 0);
}

TEST(Overview, ListsCannotBeSetFromOutside) {
  TDbFixture f;
  const char* text = "Diese Liste spiegelt die Einträge in der Datenbank wieder und kann nicht direkt geändert werden.";
  try {
    f.db->SetArtists(TOverviewList{});
    FAIL();
  } catch (const EMusicDatabaseException& e) {
    EXPECT_STREQ(e.what(), text);
  }
  EXPECT_THROW(f.db->SetAlbums(TOverviewList{}), EMusicDatabaseException);
  EXPECT_THROW(f.db->SetYears(TYearList{}), EMusicDatabaseException);
  EXPECT_THROW(f.db->SetLengths(TLengthList{}), EMusicDatabaseException);
  EXPECT_THROW(f.db->SetGenres(TOverviewList{}), EMusicDatabaseException);
}

TEST(Overview, RecreateCountsEverySongOnce) {
  TDbFixture f;
  f.Add(Song("a.mp3", "X", "A", 1, 100));
  f.Add(Song("b.mp3", "Y", "B", 1, 100));
  auto& db = *f.db;
  // A stale entry that no song backs is dropped by the rebuild.
  db.AddToOVList(TOVType::ovArtist, db.OverviewList(TOVType::ovArtist), "Stale");
  int changed = 0;
  db.OnOverviewChanged = [&](TComponent*) { ++changed; };
  db.RecreateOverViewList();
  // A rebuild fires OnOverviewChanged only once in total, not once per song.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(db.Artists().Lines(), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(db.Genres().Objects(1), 2);
  EXPECT_EQ(db.Lengths().Objects(0), 2);
}

TEST(Overview, ChangeSongMovesCountsOfChangedValues) {
  TDbFixture f;
  f.Add(Song("a.mp3", "Old", "A", 1, 100));
  auto t = f.db->Songs(0);
  t.Artist = "New";
  t.MainGenre = 2;
  // ChangeSong moves the counts from the old artist and genre to the new ones.
  f.db->ChangeSong(0, t);
  EXPECT_EQ(f.db->Artists().Lines(), std::vector<std::string>{"New"});
  EXPECT_EQ(f.db->Genres().Objects(1), 0);
  EXPECT_EQ(f.db->Genres().Objects(2), 1);
}
