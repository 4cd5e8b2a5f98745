/*
 * Exercises the song table widget against a test database from the visual fixture. It checks
 * column captions and widths, cell texts, and row marks kept in step with the database's own
 * selection in both directions. It also covers the header and row pop-up menus, the column layout
 * saved to and loaded from a settings file, and detaching when the database is destroyed. Each
 * test attaches a view with SetMusicDatabase, then drives either the database or the view, calling
 * Settle after database changes before checking what is drawn.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "support/testfiles.h"
#include "toolsapi/rwreg.h"
#include "visual/id3tageditor.h"
#include "visual/musiclistview.h"
#include "visual/visualfixture.h"

namespace {

// Builds a tag with fixed length, genre and add time so tests set only what they check; a Length
// of 125 seconds is what the length column shows as 2:05.
TID3Tag Song(const std::string& path, const std::string& artist, const std::string& title) {
  TID3Tag t;
  t.FileName = path;
  t.Artist = artist;
  t.Title = title;
  t.Length = 125;
  t.MainGenre = 2;
  t.AddTime = 45000.5;
  return t;
}

TEST(MusicListView, ShowsEverySongWithItsColumnTexts) {
  TVisualFixture f;
  TID3Tag a = Song("/m/a.mp3", "Berger", "Abend");
  // Flags 1 and 8 together give the two flag names joined by a comma in the flags column; song b
  // has no flags and shows "(keine)".
  a.Flags = 1 | 8;
  a.PlayCount = 17;
  a.Year = "1999";
  TID3Tag b = Song("/m/b.mp3", "Vogel", "Morgen");
  // A negative add time shows as "-" in the date column.
  b.AddTime = -1;
  qtsupport::FillDatabase(*f.db, {a, b});
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  TMusicListModel& m = view.Model();
  ASSERT_EQ(m.rowCount(), 2);
  const QStringList captions = {"Titel", "Artist", "Länge", "Genre", "Album", "Kommentar",
                                "Jahr", "Beliebtheit", "Datum", "Flags"};
  const int widths[] = {185, 150, 45, 102, 140, 120, 36, 61, 111, 130};
  for (int c = 0; c < kMusicListColumnCount; ++c) {
    EXPECT_EQ(m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
    // At least the documented width; wider only where the font needs it.
    EXPECT_GE(view.horizontalHeader()->sectionSize(c), widths[c]);
    // Each column starts at the view's own default width, which the check above bounds from below
    // by the listed value.
    EXPECT_EQ(view.horizontalHeader()->sectionSize(c), view.DefaultColumnWidth(c));
    // Wide enough for the caption as the style draws it ("Jahr", "Beliebtheit" unclipped).
    EXPECT_GE(view.horizontalHeader()->sectionSize(c), view.horizontalHeader()->sectionSizeHint(c))
        << captions[c].toStdString();
  }
  // The database decides the row order, so the row of a is looked up by its file; with only two
  // rows, 1 - rowA is the other one.
  const int rowA = f.db->IndexOfFile("/m/a.mp3");
  EXPECT_EQ(m.CellText(rowA, mlcTitle), "Abend");
  EXPECT_EQ(m.CellText(rowA, mlcLength), "2:05");
  EXPECT_EQ(m.CellText(rowA, mlcPlayCount), "17");
  EXPECT_EQ(m.CellText(rowA, mlcFlags), "Auf CD gebrannt, Remixed");
  // The fraction .5 of the add time shows as the hour 12:00.
  EXPECT_EQ(m.CellText(rowA, mlcDate), "15.03.2023 12:00");
  EXPECT_EQ(m.CellText(1 - rowA, mlcDate), "-");
  EXPECT_EQ(m.CellText(1 - rowA, mlcFlags), "(keine)");
  // With only flag 8 chosen for the column, the flags 1 and 8 of song a reduce to "Remixed".
  view.SetShowInFlagColumn(8);
  EXPECT_EQ(m.CellText(rowA, mlcFlags), "Remixed");
  // Rows follow the database: a new song is a new row.
  f.db->AddSong("/m/c.mp3", Song("/m/c.mp3", "Adler", "Zeit"), true, true);
  EXPECT_EQ(m.rowCount(), 3);
}

// The rows drawn as marked: a pixel at the top of a row's artist cell (above
// the text) has the highlight colour. The view is tall enough for every row.
std::vector<int> DrawnMarkedRows(TMusicListView& view) {
  // Scrolling to the top keeps every row's cell inside the grabbed viewport image.
  view.scrollToTop();
  const QImage image = view.viewport()->grab().toImage();
  std::vector<int> rows;
  for (int r = 0; r < view.Model().rowCount(); ++r) {
    const QRect cell = view.visualRect(view.Model().index(r, mlcArtist));
    const QColor pixel = image.pixelColor(cell.center().x(), cell.top() + 1);
    // Both the active and the inactive highlight count, since the view need not have focus when it
    // is grabbed.
    if (pixel == view.palette().color(QPalette::Active, QPalette::Highlight) ||
        pixel == view.palette().color(QPalette::Inactive, QPalette::Highlight))
      rows.push_back(r);
  }
  return rows;
}

void Click(TMusicListView& view, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  view.scrollTo(view.Model().index(row, 0));
  // Clicks the centre of the artist cell, after scrolling the row into view so that the point lies
  // inside the viewport.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, view.visualRect(view.Model().index(row, mlcArtist)).center());
}

TEST(MusicListView, MarksFollowTheDatabaseAndTheUserBothWays) {
  TVisualFixture f(40);
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // 60 pixels plus 40 row heights leave room for all 40 rows, which DrawnMarkedRows needs.
  view.resize(900, 60 + 40 * view.verticalHeader()->defaultSectionSize());
  QSignalSpy announced(&view, &TMusicListView::MarksChanged);
  f.db->MarkAll();
  Settle();
  EXPECT_EQ(DrawnMarkedRows(view).size(), 40u);
  // MarkAll must announce at least one MarksChanged; more than one is allowed.
  EXPECT_GE(announced.count(), 1);
  // Selecting song 5 in the database replaces all marks with row 5 alone and makes it the focused
  // row.
  f.db->SelectSong(5);
  Settle();
  EXPECT_EQ(DrawnMarkedRows(view), std::vector<int>{5});
  EXPECT_EQ(view.FocusedIndex(), 5);

  // The user's marking is the database's marking: click, shift-click, ctrl-click.
  Click(view, 10);
  // A click on 10 and a shift-click on 12 mark 10, 11 and 12, three rows, and the earlier mark on
  // 5 is dropped in the database too.
  Click(view, 12, Qt::ShiftModifier);
  EXPECT_EQ(view.SelectedCount(), 3);
  EXPECT_TRUE(f.db->SongListView()->IsSelected(11));
  EXPECT_FALSE(f.db->SongListView()->IsSelected(5));
  // A shift extension moved back gives its rows back.
  Click(view, 11, Qt::ShiftModifier);
  EXPECT_EQ(view.MarkedRows(), (std::vector<int>{10, 11}));
  // Ctrl-click on 20 adds it and ctrl-click on 10 takes 10 away, leaving 11 and 20.
  Click(view, 20, Qt::ControlModifier);
  Click(view, 10, Qt::ControlModifier);
  EXPECT_EQ(view.MarkedRows(), (std::vector<int>{11, 20}));
  EXPECT_EQ(DrawnMarkedRows(view), (std::vector<int>{11, 20}));
  // Keys: Down marks the next row alone, Shift+Down extends, Ctrl+Down only moves.
  view.setFocus();
  // The last click left the current row at 10, so Down marks 11 alone; the two Shift+Down presses
  // then extend the marks to 13.
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(view.MarkedRows(), std::vector<int>{11});
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(view.MarkedRows(), (std::vector<int>{11, 12, 13}));
  // Ctrl+Down moves the current row to 14 without marking it, and Ctrl+Space then toggles 14 on.
  QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(view.MarkedRows(), (std::vector<int>{11, 12, 13, 14}));
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.SelectedCount(), 40);
  // Clicking row 3 leaves only it marked, so inverting in the database marks the other 39, and the
  // drawn marks must exclude 3.
  Click(view, 3);
  f.db->InvertMarks();
  Settle();
  const std::vector<int> drawn = DrawnMarkedRows(view);
  EXPECT_EQ(drawn.size(), 39u);
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), 3), drawn.end());

  // A sort keeps the marked songs marked, wherever they go.
  Click(view, 0);
  // The file name of the marked song identifies it after the title sort has moved it to another
  // row.
  const std::string key = f.db->Songs(0).FileName;
  f.db->SetSortType(TSortType::stTitle);
  Settle();
  ASSERT_EQ(view.SelectedCount(), 1);
  EXPECT_EQ(f.db->Songs(view.FirstSelected()).FileName, key);
  EXPECT_EQ(DrawnMarkedRows(view), std::vector<int>{view.FirstSelected()});
}

TEST(MusicListView, HeaderPopupSortsAndChoosesFlagsOnlyOnApply) {
  TVisualFixture f(30);
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // In the flags column's header menu, a disabled heading for the flag choice comes first and a
  // sort heading follows further down.
  TMenuExItem& menu = view.HeaderMenu(mlcFlags);
  ASSERT_GE(menu.Count(), 3);
  EXPECT_EQ(menu.Items(0).Caption(), "In der Spalte anzeigen:");
  EXPECT_FALSE(menu.Items(0).Enabled());
  bool sawSortHeading = false;
  for (int i = 0; i < menu.Count(); ++i) sawSortHeading |= menu.Items(i).Caption() == "Spalte sortieren nach:";
  EXPECT_TRUE(sawSortHeading);

  // Title column: choose "Artist" rather than the column's own sort, then apply.
  TMenuExItem& title = view.HeaderMenu(mlcTitle);
  // Sort commands are lhcSortType plus the sort type's value; the choice stays pending until the
  // apply command.
  title.FindCommand(lhcSortType + static_cast<int>(TSortType::stArtist))->Click();
  EXPECT_EQ(f.db->SortType(), TSortType::stGenre);  // nothing before "Übernehmen"
  view.HeaderMenu(mlcTitle).FindCommand(lhcApplySort)->Click();
  EXPECT_EQ(f.db->SortType(), TSortType::stArtist);
  // Neighbouring songs compared by locale must have artists in non-descending order after the
  // apply.
  for (int i = 1; i < f.db->Count(); ++i)
    EXPECT_LE(QString::fromStdString(f.db->Songs(i - 1).Artist).localeAwareCompare(
                  QString::fromStdString(f.db->Songs(i).Artist)),
              0);

  // The column starts at 15; clicking flag 0 leaves it there until lhcApplyFlags, which stores 15
  // without bit 0, that is 14.
  view.HeaderMenu(mlcFlags).FindCommand(lhcShowFlag + 0)->Click();  // "Auf CD gebrannt" off
  EXPECT_EQ(view.ShowInFlagColumn(), 15);
  view.HeaderMenu(mlcFlags).FindCommand(lhcApplyFlags)->Click();
  EXPECT_EQ(view.ShowInFlagColumn(), 14);
  EXPECT_EQ(view.FlagIndex(), 1);
}

TEST(MusicListView, SortIsRefusedWhileTheDatabaseIsBusy) {
  TVisualFixture f(10);
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // An open progress on the database counts as busy, so the applied sort is refused and
  // kBusyListText is the only message shown.
  f.db->StartProgress("Test", false);
  view.HeaderMenu(mlcTitle).FindCommand(lhcSortType + 0)->Click();
  view.HeaderMenu(mlcTitle).FindCommand(lhcApplySort)->Click();
  f.db->EndProgress(false);
  EXPECT_EQ(f.db->SortType(), TSortType::stGenre);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow), std::vector<std::string>{kBusyListText});
}

TEST(MusicListView, RowPopupHoldsTheSongEntryTheTagMenuAndTheDatabaseMenu) {
  TVisualFixture f(5);
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // The database menu has a "Song" sub-tree, whose entries are expected at the top of the row
  // pop-up; clicks on them must reach this menu's OnClick.
  TMenuExItem dbMenu("Musik-Datenbank");
  TMenuExItem& song = dbMenu.Add("Song");
  song.Add("Abspielen", 301);
  song.Add("Zur PlayList hinzufügen", 302);
  dbMenu.Add("Datenbank").Add("Neue Datenbank", 1);
  int clicked = 0;
  dbMenu.OnClick = [&](TMenuExItem& item) { clicked = item.Command(); };
  TID3TagEditor editor;
  view.SetDatabaseMenu(&dbMenu);
  view.SetTagEditorMenu(&editor.Menu());
  std::unique_ptr<QMenu> menu(view.BuildRowMenu(nullptr));
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  // Needs at least the two song entries, a separator and the further tag-editor and database
  // entries.
  ASSERT_GE(texts.size(), 2 + 1 + 14 + 1 + 1);
  EXPECT_EQ(texts[0], "Abspielen");
  EXPECT_EQ(texts[1], "Zur PlayList hinzufügen");
  EXPECT_EQ(texts[2], "-");
  EXPECT_EQ(texts[3], "Titel und Artist vertauschen");
  EXPECT_EQ(texts.last(), "Musik-Datenbank");
  // Triggering the second entry in the pop-up runs the database menu's handler with that entry's
  // command, 302.
  menu->actions()[1]->trigger();
  EXPECT_EQ(clicked, 302);
  EXPECT_EQ(dbMenu.Count(), 2);  // the "Song" entry stays in the database menu
}

TEST(MusicListView, ColumnLayoutRoundTripsThroughTheSettings) {
  TVisualFixture f(3);
  testsupport::TempDir dir;
  const std::string file = dir.File("layout.conf");
  {
    TMusicListView view(f.messages);
    view.SetMusicDatabase(f.db.get());
    view.horizontalHeader()->resizeSection(mlcArtist, 222);
    // Moving the flags column to visual position 0 pushes the title column to position 1.
    view.horizontalHeader()->moveSection(view.horizontalHeader()->visualIndex(mlcFlags), 0);
    view.Model().SetAlignment(mlcTitle, 2);
    view.SetShowInFlagColumn(5);
    TRWReg reg("Melvox3", file);
    view.SaveColumnLayout(reg);
  }
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  TRWReg reg("Melvox3", file);
  view.LoadColumnLayout(reg);
  EXPECT_EQ(view.horizontalHeader()->sectionSize(mlcArtist), 222);
  EXPECT_EQ(view.horizontalHeader()->visualIndex(mlcFlags), 0);
  EXPECT_EQ(view.horizontalHeader()->visualIndex(mlcTitle), 1);
  EXPECT_EQ(view.Model().Alignment(mlcTitle), 2);
  EXPECT_EQ(view.ShowInFlagColumn(), 5);
}

TEST(MusicListView, DatabaseGoingAwayLeavesAnEmptyList) {
  TVisualFixture f(4);
  TMusicListView view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // Destroying the database detaches the view, which then has neither a database nor rows.
  f.db.reset();
  EXPECT_EQ(view.MusicDatabase(), nullptr);
  EXPECT_EQ(view.Model().rowCount(), 0);
}

}  // namespace
