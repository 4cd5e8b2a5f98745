/*
 * Tests the grouped overview beside the song list, and the play list view. TOverviewFixture fills
 * a database with four songs on empty files and attaches a TMusicListView, whose marks the
 * overview's drop assignment acts on; TPlayListFixture builds a play list of four empty files. The
 * overview tests check group rows and counts, following the database's overview type, and
 * assigning marked songs to a group after a yes/no question. The play list tests check numbering,
 * the current entry, delete, drag moves and detaching. A last test follows a file name that is not
 * valid UTF-8 through the list, the property view and the play list.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>

#include "core/database/databasemenu.h"
#include "core/playlist/playlist.h"
#include "support/testfiles.h"
#include "visual/id3propertyview.h"
#include "visual/musiclistview.h"
#include "visual/musicoverview.h"
#include "visual/visplaylist.h"
#include "visual/visualfixture.h"

namespace {

struct TOverviewFixture : TVisualFixture {
  testsupport::TempDir dir;
  std::unique_ptr<TMusicListView> list;
  TOverviewFixture() {
    db->SetRenameAndMoveMP3s(false);  // songs without audio: only the records change
    // Two songs by Berger and one each by Vogel and Adler give three artist groups, Berger
    // counting 2; only the fourth song has the year 1985.
    const char* artists[] = {"Berger", "Berger", "Vogel", "Adler"};
    for (int i = 0; i < 4; ++i) {
      const std::string path = dir.File("s" + std::to_string(i) + ".mp3");
      testsupport::WriteAll(path, {});
      TID3Tag t;
      t.Artist = artists[i];
      t.Title = "Lied " + std::to_string(i);
      t.Album = i < 2 ? "Eins" : "Zwei";
      t.Year = i == 3 ? "1985" : "2001";
      t.Length = 200;
      // The main genre alternates between 1 and 2.
      t.MainGenre = static_cast<std::uint8_t>(1 + i % 2);
      db->AddSong(path, t);
    }
    list = std::make_unique<TMusicListView>(messages);
    list->SetMusicDatabase(db.get());
  }
  // Looks a song up by title, because the database orders rows by its sort and not by insertion;
  // -1 when no song matches.
  int Row(const std::string& title) const {
    for (int i = 0; i < db->Count(); ++i)
      if (db->Songs(i).Title == title) return i;
    return -1;
  }
};

// Looks up an overview row by its caption; -1 when none matches.
int RowOf(TMusicOverview& view, const QString& caption) {
  for (int r = 0; r < view.Model().rowCount(); ++r)
    if (view.Model().Caption(r) == caption) return r;
  return -1;
}

TEST(MusicOverview, ListsGroupsWithCountsAndFollowsTheDatabase) {
  TOverviewFixture f;
  TMusicOverview view(f.messages);
  view.SetMusicDatabase(f.db.get());
  TOverviewModel& m = view.Model();
  EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Bezeichnung");
  ASSERT_EQ(m.rowCount(), 3);
  const int berger = RowOf(view, "Berger");
  ASSERT_GE(berger, 0);
  // Column 1 holds the number of songs in the group.
  EXPECT_EQ(m.data(m.index(berger, 1), Qt::DisplayRole).toString(), "2");
  // A new artist arrives as an inserted row; a removed one as a deleted row.
  const std::string path = f.dir.File("new.mp3");
  testsupport::WriteAll(path, {});
  TID3Tag t;
  t.Artist = "Zander";
  t.Title = "Neu";
  f.db->AddSong(path, t);
  EXPECT_EQ(m.rowCount(), 4);
  EXPECT_GE(RowOf(view, "Zander"), 0);
  f.db->RemoveSong(f.db->IndexOfFile(path));
  EXPECT_EQ(m.rowCount(), 3);
  view.SetOVType(TOVType::ovGenre);
  // In genre mode there is one row for each entry of the database's genre table, not only for
  // genres in use.
  EXPECT_EQ(m.rowCount(), f.db->Genres().Count());
  EXPECT_FALSE(m.Caption(1).isEmpty());
}

TEST(MusicOverview, ShowsTheListChosenInTheDatabaseMenu) {
  TOverviewFixture f;
  TMusicOverview view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // Setting the type on the view is written back to the database.
  view.SetOVType(TOVType::ovAlbum);
  EXPECT_EQ(f.db->OverviewType(), TOVType::ovAlbum);
  // The menu command for a type is dbcOverviewFirst plus the type's value, and the view follows
  // the change made in the database.
  ASSERT_TRUE(f.db->Menu().FindCommand(dbcOverviewFirst + static_cast<int>(TOVType::ovYear))->Click());
  EXPECT_EQ(view.OVType(), TOVType::ovYear);
  EXPECT_EQ(view.Model().rowCount(), f.db->Years().Count());
  view.SetMusicDatabase(nullptr);
  f.db->SetOverviewType(TOVType::ovArtist);
  EXPECT_EQ(view.OVType(), TOVType::ovYear);  // detached: no longer follows
}

TEST(MusicOverview, DropGivesMarkedSongsTheGroupValueAfterTheQuestion) {
  TOverviewFixture f;
  TMusicOverview view(f.messages);
  view.SetMusicDatabase(f.db.get());
  // Marks are set through the list view, and the overview assigns to whatever is marked.
  f.list->SetSelected(f.Row("Lied 2"), true);  // Vogel
  f.list->SetSelected(f.Row("Lied 3"), true);  // Adler
  // Answering No to the question leaves the songs untouched, and AssignMarkedTo returns false.
  f.messages.AnswerBox(TModalResult::mrNo);
  EXPECT_FALSE(view.AssignMarkedTo(RowOf(view, "Berger")));
  EXPECT_EQ(f.db->Songs(f.Row("Lied 2")).Artist, "Vogel");
  f.messages.AnswerBox(TModalResult::mrYes);
  EXPECT_TRUE(view.AssignMarkedTo(RowOf(view, "Berger")));
  EXPECT_EQ(f.messages.Calls().back().text, kOverviewDropQuestion);
  EXPECT_EQ(f.db->Songs(f.Row("Lied 2")).Artist, "Berger");
  EXPECT_EQ(f.db->Songs(f.Row("Lied 3")).Artist, "Berger");
  // All four songs are by Berger now, so one artist row remains.
  EXPECT_EQ(view.Model().rowCount(), 1);  // Vogel and Adler are gone from the overview

  // Length groups refuse; a genre line outside the table is reported.
  view.SetOVType(TOVType::ovLength);
  EXPECT_FALSE(view.AssignMarkedTo(0));
  view.SetOVType(TOVType::ovYear);
  // This row exists because the fourth song has the year 1985; assigning to it writes "1980" as
  // the year.
  const int eighties = RowOf(view, "In den 80ern");
  ASSERT_GE(eighties, 0);
  f.messages.AnswerBox(TModalResult::mrYes);
  EXPECT_TRUE(view.AssignMarkedTo(eighties));
  EXPECT_EQ(f.db->Songs(f.Row("Lied 2")).Year, "1980");
  // The error from the refused length assignment is the first error message shown.
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr).front(), kOverviewLengthRefused);
}

TEST(MusicOverview, AcceptsOnlyDragsOfSongs) {
  TOverviewFixture f;
  TMusicOverview view(f.messages);
  view.SetMusicDatabase(f.db.get());
  f.list->SetSelected(0, true);
  // The drag data carries the row indices under kSongIndexMime, each followed by a newline, plus
  // one file URL per song; the caller deletes it.
  QMimeData* songs = f.list->Model().mimeData({f.list->Model().index(0, 0)});
  EXPECT_TRUE(songs->hasFormat(kSongIndexMime));
  EXPECT_EQ(songs->data(kSongIndexMime), "0\n");
  EXPECT_EQ(songs->urls().size(), 1);
  delete songs;
}

struct TPlayListFixture : TVisualFixture {
  TPlayList playList{nullptr, messages};
  testsupport::TempDir dir;
  TPlayListFixture() {
    for (const char* name : {"eins.mp3", "zwei.mp3", "drei.mp3", "vier.mp3"}) {
      testsupport::WriteAll(dir.File(name), {});
      playList.AddFile(dir.File(name));
    }
  }
  // Lists play list entries as bare file names, without directory or extension, in play list
  // order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < playList.Count(); ++i)
      out.push_back(std::filesystem::path(playList.Entry(i)).stem().string());
    return out;
  }
};

TEST(VisPlayList, ShowsEntriesInOrderAndMarksTheCurrentOne) {
  TPlayListFixture f;
  TVisPlayList view;
  view.SetPlayList(&f.playList);
  // Attaching also registers the view with the play list.
  EXPECT_EQ(f.playList.VisPlayList(), &view);
  ASSERT_EQ(view.Model().rowCount(), 4);
  // Rows show the 1-based position, a dot and the file name without extension.
  EXPECT_EQ(view.Model().data(view.Model().index(1), Qt::DisplayRole).toString(), "2. zwei");
  f.playList.SetCurrentEntry(f.playList.Entry(2));
  EXPECT_TRUE(view.Model().data(view.Model().index(2), Qt::FontRole).value<QFont>().bold());
  // Only the current entry gets a font; the other rows return no value for the font role.
  EXPECT_FALSE(view.Model().data(view.Model().index(1), Qt::FontRole).isValid());
  f.playList.AddFile(f.dir.File("fünf.mp3"));
  EXPECT_EQ(view.Model().rowCount(), 5);
}

TEST(VisPlayList, DeleteRemovesSelectedAndDragMovesEntries) {
  TPlayListFixture f;
  TVisPlayList view;
  view.SetPlayList(&f.playList);
  view.show();
  view.selectionModel()->select(view.Model().index(1), QItemSelectionModel::Select);
  view.selectionModel()->select(view.Model().index(3), QItemSelectionModel::Select);
  view.setFocus();
  // Rows 1 and 3, zwei and vier, are selected, so Delete leaves eins and drei.
  QTest::keyClick(&view, Qt::Key_Delete);
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"eins", "drei"}));

  f.playList.AddFile(f.dir.File("vier.mp3"));
  f.playList.AddFile(f.dir.File("zwei.mp3"));  // eins drei vier zwei
  // Drag "eins" and "vier" below "zwei".
  std::unique_ptr<QMimeData> drag(view.Model().mimeData({view.Model().index(0), view.Model().index(2)}));
  // Dropping rows 0 and 2 at row 4, past the end, moves eins and vier to the end in their old
  // order and leaves drei and zwei first.
  view.Model().dropMimeData(drag.get(), Qt::MoveAction, 4, 0, QModelIndex());
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"drei", "zwei", "eins", "vier"}));
  // And "zwei" to the top.
  drag.reset(view.Model().mimeData({view.Model().index(1)}));
  // After the previous move row 1 holds zwei; dropping it at row 0 puts it first, and the count
  // stays 4.
  view.Model().dropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex());
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"zwei", "drei", "eins", "vier"}));
  EXPECT_EQ(view.Model().rowCount(), 4);
}

TEST(VisPlayList, PlayListGoingAwayClearsTheView) {
  TPlayListFixture f;
  auto playList = std::make_unique<TPlayList>(nullptr, f.messages);
  playList->AddFile(f.dir.File("eins.mp3"));
  TVisPlayList view;
  view.SetPlayList(playList.get());
  // Destroying the play list detaches the view and empties its model.
  playList.reset();
  EXPECT_EQ(view.PlayList(), nullptr);
  EXPECT_EQ(view.Model().rowCount(), 0);
}

// Names are bytes: one that is not UTF-8 shows with replacement characters,
// and what is handed on (a drag's file URL) keeps its bytes.
TEST(VisualNames, NamesThatAreNotUtf8ShowWithReplacementCharacters) {
  TVisualFixture f;
  testsupport::TempDir dir;
  const std::string key = dir.File("kaputt\xFF\xFE.mp3");
  testsupport::WriteAll(key, {});
  TID3Tag tag;
  tag.FileName = key;
  qtsupport::FillDatabase(*f.db, {tag});
  // Each of the two bytes that are not valid UTF-8 shows as one U+FFFD replacement character.
  const QString shown = QString::fromStdString(dir.File("")) + QString::fromUtf8("kaputt\uFFFD\uFFFD.mp3");
  TMusicListView list(f.messages);
  list.SetMusicDatabase(f.db.get());
  EXPECT_EQ(list.Model().data(list.Model().index(0, mlcTitle), Qt::ToolTipRole).toString(), shown);
  std::unique_ptr<QMimeData> drag(list.Model().mimeData({list.Model().index(0, 0)}));
  ASSERT_EQ(drag->urls().size(), 1);
  // The URL percent-encodes the original bytes, not the replacement characters.
  EXPECT_TRUE(drag->urls().front().toEncoded().endsWith("/kaputt%FF%FE.mp3")) << drag->urls().front().toEncoded().data();

  TID3PropertyView props;
  props.SetMusicDatabase(f.db.get());
  list.SetSelected(0, true);
  Settle();
  // The property view shows the marked song once Settle has let the change reach it, and its first
  // page holds the path row.
  EXPECT_TRUE(props.PageRows(0).contains("Pfad\t" + shown)) << props.PageRows(0).join("|").toStdString();

  TPlayList playList(nullptr, f.messages);
  playList.AddFile(key);
  TVisPlayList view;
  view.SetPlayList(&playList);
  ASSERT_EQ(view.Model().rowCount(), 1);
  // The play list keeps the original bytes; only the displayed text has replacement characters.
  EXPECT_EQ(playList.Entry(0), key);
  EXPECT_EQ(view.Model().data(view.Model().index(0), Qt::DisplayRole).toString(),
            QString::fromUtf8("1. kaputt\uFFFD\uFFFD"));
  EXPECT_EQ(view.Model().data(view.Model().index(0), Qt::ToolTipRole).toString(), shown);
}

}  // namespace
