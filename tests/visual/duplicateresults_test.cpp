// The duplicate search's result window: columns, size, and the commands on the
// selected rows acting on the database by the rows' song keys; the window's
// loop ends on a cancel request.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <set>

#include "core/database/memoryviews.h"
#include "support/testfiles.h"
#include "visual/duplicateresults.h"
#include "visual/visualfixture.h"

namespace {

// Tests the duplicate search's result window on a fixture with renaming off, synchronous
// operations, a memory song list view and a trash callback that only records paths. Four songs of
// 61 seconds are added in a temp dir: three spellings of one song and one unrelated song, and
// SearchDuplicates yields three rows from them. The tests check the visible and hidden columns,
// play and mark on selected rows, removing songs or rows, and that the modal loop run by
// RunDuplicateResults ends when the database's operation is cancelled.
struct TDuplicateWindow : TVisualFixture {
  testsupport::TempDir dir;
  TMemorySongListView view;
  std::vector<std::string> trashed;

  TDuplicateWindow() {
    db->SetRenameAndMoveMP3s(false);
    db->SetAsynchronous(false);
    db->SetSongListView(&view);
    // Returns true so the database treats the file as trashed, though nothing is deleted.
    db->SetTrash([this](const std::string& file) {
      trashed.push_back(file);
      return true;
    });
    for (const auto& [file, artist, title] :
         {std::tuple{"a.mp3", "Band", "Morgenrot"}, {"b.mp3", "BAND", "Morgenrot"}, {"c.mp3", "Band", "Morgenrott"},
          {"d.mp3", "Andere", "Etwas ganz anderes"}}) {
      TID3Tag tag;
      tag.FileName = dir.File(file);
      tag.Artist = artist;
      tag.Title = title;
      tag.Length = 61;
      db->AddSong(tag.FileName, tag, false, true);
    }
  }
  // The view member is destroyed before the base's db, so the view is detached first.
  ~TDuplicateWindow() { db->SetSongListView(nullptr); }
  std::string File(const char* name) { return dir.File(name); }
};

// Clears first so each call sets exactly the listed rows.
void SelectRows(QTreeWidget& list, std::initializer_list<int> rows) {
  list.clearSelection();
  for (const int r : rows) list.topLevelItem(r)->setSelected(true);
}

TEST(DuplicateResults, WindowShowsTheFiveColumnsAndHidesTheKeys) {
  TDuplicateWindow f;
  const auto rows = f.db->SearchDuplicates(-1, false);
  ASSERT_EQ(rows.size(), 3u);
  TDuplicateResultForm form(*f.db, f.messages, rows);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Doppelte Einträge"));
  // The window is expected to open 646 pixels wide.
  EXPECT_EQ(form.width(), 646);
  QTreeWidget& list = form.List();
  ASSERT_EQ(list.topLevelItemCount(), 3);
  const QStringList captions{"Warsch.", "Titel 1", QString::fromUtf8("Länge 1"), "Titel 2",
                             QString::fromUtf8("Länge 2")};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(list.headerItem()->text(c), captions[c]);
    EXPECT_FALSE(list.isColumnHidden(c));
  }
  // The two key columns past the five visible ones are hidden.
  EXPECT_TRUE(list.isColumnHidden(dcFile1));
  EXPECT_TRUE(list.isColumnHidden(dcFile2));
  const QTreeWidgetItem* last = list.topLevelItem(2);
  // The third row pairs the two identically spelled songs: 100%, lower-cased title, and 61 seconds
  // shown as 1:01.
  EXPECT_EQ(last->text(dcSimilarity), "100%");
  EXPECT_EQ(last->text(dcTitle1), "band - morgenrot");
  EXPECT_EQ(last->text(dcLength1), "1:01");
  EXPECT_EQ(last->text(dcFile1).toStdString(), rows[2].FileName1);
  // The hidden columns hold the rows' song keys, which the commands use.
  EXPECT_EQ(last->text(dcFile2).toStdString(), rows[2].FileName2);
  // Nothing selected: the commands are offered but disabled.
  for (QAction* a : form.CommandMenu()->actions()) {
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
  }
}

TEST(DuplicateResults, PlayAndMarkTheSongsOfTheSelectedRows) {
  TDuplicateWindow f;
  const auto rows = f.db->SearchDuplicates(-1, false);
  TDuplicateResultForm form(*f.db, f.messages, rows);
  std::vector<std::string> played, external;
  form.PlaySong = [&](const std::string& key) { played.push_back(key); };
  form.PlayExternally = [&](const std::string& key) { external.push_back(key); };
  SelectRows(form.List(), {2});
  // PlaySelected(1, false) plays the row's first song through PlaySong; (2, true) sends the second
  // song to PlayExternally.
  form.PlaySelected(1, false);
  form.PlaySelected(2, true);
  EXPECT_EQ(played, std::vector<std::string>{rows[2].FileName1});
  EXPECT_EQ(external, std::vector<std::string>{rows[2].FileName2});

  // d.mp3 is marked beforehand to check that MarkSelected replaces the marks.
  f.view.SetSelected(f.db->IndexOfFile(f.File("d.mp3")), true);
  SelectRows(form.List(), {0, 2});
  // Both songs of each selected row are marked: four keys from rows 0 and 2.
  form.MarkSelected();
  std::set<std::string> marked;
  for (int i = 0; i < f.db->Count(); ++i) {
    if (f.view.IsSelected(i)) marked.insert(f.db->Songs(i).FileName);
  }
  std::set<std::string> expected{rows[0].FileName1, rows[0].FileName2, rows[2].FileName1, rows[2].FileName2};
  EXPECT_EQ(marked, expected);
  EXPECT_EQ(marked.count(f.File("d.mp3")), 0u) << "earlier marks are replaced";
}

TEST(DuplicateResults, RemovingSongsDropsEveryRowThatNamesThem) {
  TDuplicateWindow f;
  const auto rows = f.db->SearchDuplicates(-1, false);
  TDuplicateResultForm form(*f.db, f.messages, rows);
  QTreeWidget& list = form.List();
  // Declined: nothing happens.
  SelectRows(list, {2});
  // A declined warning leaves both the database and the list untouched.
  f.messages.AnswerWarn(false);
  form.RemoveSelectedSongs(1, true);
  EXPECT_EQ(f.db->Count(), 4);
  EXPECT_EQ(list.topLevelItemCount(), 3);
  // The song 1 of the "100%" row goes to the trash; it appears in two rows.
  const std::string gone = rows[2].FileName1;
  // Counts the rows naming a key on either side.
  const auto rowsNaming = [&](const std::string& key) {
    int n = 0;
    for (const auto& r : rows) n += (r.FileName1 == key || r.FileName2 == key);
    return n;
  };
  ASSERT_EQ(rowsNaming(gone), 2);
  f.messages.AnswerWarn(true);
  // Trashing the song drops it from the database, records its file and removes both rows naming
  // it, leaving one.
  form.RemoveSelectedSongs(1, true);
  EXPECT_EQ(f.db->Count(), 3);
  EXPECT_EQ(f.db->IndexOfFile(gone), -1);
  EXPECT_EQ(f.trashed, std::vector<std::string>{gone});
  EXPECT_EQ(list.topLevelItemCount(), 1);
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    EXPECT_NE(list.topLevelItem(i)->text(dcFile1).toStdString(), gone);
    EXPECT_NE(list.topLevelItem(i)->text(dcFile2).toStdString(), gone);
  }
  // Removing from the database only keeps the file; removing rows keeps the songs.
  SelectRows(list, {0});
  f.messages.AnswerWarn(true);
  // Side 2 without trash removes the song from the database only; trashed stays at one, and its
  // row goes too.
  form.RemoveSelectedSongs(2, false);
  EXPECT_EQ(f.db->Count(), 2);
  EXPECT_EQ(f.trashed.size(), 1u);
  EXPECT_EQ(list.topLevelItemCount(), 0);
  // A second window on the original rows, some naming removed songs; RemoveSelectedRows drops two
  // rows and no songs.
  TDuplicateResultForm second(*f.db, f.messages, rows);
  SelectRows(second.List(), {0, 1});
  second.RemoveSelectedRows();
  EXPECT_EQ(second.List().topLevelItemCount(), 1);
  EXPECT_EQ(f.db->Count(), 2);
}

TEST(DuplicateResults, TheWindowsLoopEndsOnACancelRequest) {
  TDuplicateWindow f;
  const auto rows = f.db->SearchDuplicates(-1, false);
  bool visible = false;
  // The timer fires inside the modal loop, notes whether the window is modal, then cancels the
  // operation.
  QTimer::singleShot(20, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* form = qobject_cast<TDuplicateResultForm*>(w); form != nullptr && form->isVisible()) {
        visible = form->isModal();
      }
    }
    f.db->CancelOperation();
  });
  // This call returns only after the cancel ends the window's loop.
  RunDuplicateResults(nullptr, *f.db, f.messages, nullptr, rows);
  EXPECT_TRUE(visible);
}

}  // namespace
