// The comparable-songs display: its menu and the properties it sets, the
// column caption per display type, the rows for the chosen song, and the
// refill when the database changes.

#include <gtest/gtest.h>

#include <QTreeWidget>

#include "core/database/musicdatabase.h"
#include "visual/comparablefiles.h"
#include "visual/visualfixture.h"

namespace {

// Tests the comparable-songs displayer: its menu's command ids, captions and check states bound to
// its properties, and the rows it fills for a chosen song. The fixture adds four songs with
// renaming off: two by one artist with close titles and genre 2, one with genre 0, and one
// unrelated with genre 2. The second test shows a song and then changes the similarity threshold,
// the unknown-genre filter and the database, checking that each refills the list. Removals reach
// the list only after Settle().
struct TComparableFixture : TVisualFixture {
  TComparableFixture() {
    db->SetRenameAndMoveMP3s(false);
    Add("/m/a.mp3", "Band", "Morgenrot", 2);
    Add("/m/b.mp3", "Band", "Morgenrot (live)", 2);
    Add("/m/c.mp3", "Andere", "Abendrot", 0);
    Add("/m/d.mp3", "Ganz", "Etwas anderes", 2);
  }
  // Builds a tag with the file as its own key and adds it to the database.
  void Add(const std::string& file, const std::string& artist, const std::string& title, std::uint8_t genre) {
    TID3Tag tag;
    tag.FileName = file;
    tag.Artist = artist;
    tag.Title = title;
    tag.MainGenre = genre;
    db->AddSong(file, tag, false, true);
  }
};

// Returns the first column of every top-level row as std::string.
std::vector<std::string> Rows(const QTreeWidget& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.topLevelItemCount(); ++i) out.push_back(list.topLevelItem(i)->text(0).toStdString());
  return out;
}

TEST(ComparableFilesDisplayer, MenuEntriesSetThePropertiesAndShowTheirState) {
  TComparableFilesDisplayer view;
  TMenuExItem& menu = view.Menu();
  EXPECT_EQ(menu.Caption(), "Song-Vergleich");
  ASSERT_NE(menu.FindCommand(1), nullptr);
  EXPECT_EQ(menu.FindCommand(1)->Caption(), "Anzeige-Typ");
  EXPECT_EQ(menu.FindCommand(2)->Caption(), "Ähnlichkeit");
  EXPECT_EQ(menu.FindCommand(106)->Caption(), "Alle mit gleichem Genre anzeigen");
  EXPECT_EQ(menu.FindCommand(115)->Caption(), "Nur Songs mit mind. 75 % Ähnlichkeit");
  EXPECT_EQ(menu.FindCommand(121)->ItemType(), TMenuItemType::mtCheckable);
  EXPECT_EQ(menu.FindCommand(103)->ItemType(), TMenuItemType::mtRadio);
  // Entries 101 and 111 are checked at start, the default display type and similarity.
  EXPECT_TRUE(menu.FindCommand(101)->Checked());
  EXPECT_TRUE(menu.FindCommand(111)->Checked());

  // Clicking radio entry 104 sets the display type, renames the header and moves the check from
  // 101.
  menu.FindCommand(104)->Click();
  EXPECT_EQ(view.DisplayType(), TCFDDisplayType::dtSameYear);
  EXPECT_EQ(view.headerItem()->text(0).toStdString(), "Gleichers Jahr");
  EXPECT_TRUE(menu.FindCommand(104)->Checked());
  EXPECT_FALSE(menu.FindCommand(101)->Checked());
  // Entry 113 sets a threshold of 33 and is shown checked.
  menu.FindCommand(113)->Click();
  EXPECT_EQ(view.SimilarSounding(), 33);
  EXPECT_TRUE(menu.FindCommand(113)->Checked());
  // Checkable entry 121 toggles the unknown-genre filter on.
  menu.FindCommand(121)->Click();
  EXPECT_TRUE(view.IgnoreAllWithUnknownGenre());
  EXPECT_TRUE(menu.FindCommand(121)->Checked());
  // Setting a property from outside checks its entry too.
  view.SetDisplayType(TCFDDisplayType::dtSameArtist);
  EXPECT_TRUE(menu.FindCommand(102)->Checked());
  EXPECT_EQ(view.headerItem()->text(0).toStdString(), "Gleicher Interpret");
}

TEST(ComparableFilesDisplayer, ListsTheChosenSongsComparablesMostSimilarFirst) {
  TComparableFixture f;
  TComparableFilesDisplayer view;
  view.SetMusicDatabase(f.db.get());
  // Nothing is listed until ShowSong picks a song.
  EXPECT_EQ(view.topLevelItemCount(), 0) << "no song chosen yet";
  const int a = f.db->IndexOfFile("/m/a.mp3");
  view.ShowSong(a);
  auto rows = Rows(view);
  ASSERT_EQ(rows.size(), 4u);
  // The chosen song lists itself first at 100%, and SongIndex(0) maps that row back to its
  // database index.
  EXPECT_EQ(rows[0], "100%: Band - Morgenrot");
  EXPECT_EQ(view.SongIndex(0), a);
  EXPECT_EQ(rows[1], "70%: Band - Morgenrot (live)");
  // Properties refill the list for the same song.
  view.SetSimilarSounding(50);
  // A threshold of 50 leaves only the 100% and 70% rows.
  EXPECT_EQ(Rows(view).size(), 2u);
  view.SetSimilarSounding(0);
  // The threshold goes back to 0 first, so only the genre filter removes a row: the genre-0 song.
  view.SetIgnoreAllWithUnknownGenre(true);
  rows = Rows(view);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const std::string& r) { return r.find("Abendrot") != std::string::npos; }));
  // A database change refills; a song outside the list clears.
  f.db->RemoveSong(f.db->IndexOfFile("/m/d.mp3"));
  f.db->RemoveSong(f.db->IndexOfFile("/m/b.mp3"));
  // The two removals do not refill the list at once; it keeps its three rows until Settle() runs.
  EXPECT_EQ(view.topLevelItemCount(), 3) << "refilled once the burst is over";
  Settle();
  EXPECT_EQ(Rows(view), std::vector<std::string>{"100%: Band - Morgenrot"});
  // -1 selects no song and empties the list.
  view.ShowSong(-1);
  EXPECT_EQ(view.topLevelItemCount(), 0);
  view.ShowSong(a);
  // Destroying the database clears the view's pointer and its rows.
  f.db.reset();
  EXPECT_EQ(view.MusicDatabase(), nullptr);
  EXPECT_EQ(view.topLevelItemCount(), 0);
}

}  // namespace
