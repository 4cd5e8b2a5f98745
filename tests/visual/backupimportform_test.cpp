// The backup-CD import window, the CD names window and the cache image of the song list.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "core/database/backupimport.h"
#include "core/database/cdnames.h"
#include "core/database/corrections.h"
#include "core/database/memoryviews.h"
#include "core/database/songkeys.h"
#include "support/testfiles.h"
#include "visual/backupimportform.h"
#include "visual/cdnamesform.h"
#include "visual/musiclistmodel.h"
#include "visual/visresources.h"
#include "visualfixture.h"

namespace {

// Tests the backup import window, the CD names dialog and the music list model's cache image, each
// against a fixture database. The fixture adds two songs and three import rows, one without a
// match, so the window's columns, buttons, play, mark and remove commands, the corrections file
// loading and the two closing buttons can be checked against a known list. Scripted message
// answers are queued before each click that asks a question. The CD names test checks that edited
// names reach the database only on OK. The model test shows a CD song's icon switching to the
// cache image once a copy of it exists under the move root.
TID3Tag Song(const std::string& file, const std::string& artist, const std::string& title, std::uint8_t genre = 0) {
  TID3Tag t;
  t.FileName = file;
  t.Artist = artist;
  t.Title = title;
  t.MainGenre = genre;
  return t;
}

// Every row's tag has genre 8, so each genre cell shows the database's move subdirectory at index
// 8; Match is read back as a database index of the matched song, and -1 means no match.
TBackupRow Row(const std::string& file, const std::string& caption, int match) {
  TBackupRow r;
  r.FileName = file;
  r.Tag = Song(file, "A", "B", 8);
  r.Caption = caption;
  r.Match = match;
  return r;
}

// Collects one column of every top-level item in display order, so a whole column compares in one
// assertion.
QStringList Column(QTreeWidget& list, int column) {
  QStringList texts;
  for (int i = 0; i < list.topLevelItemCount(); ++i) texts << list.topLevelItem(i)->text(column);
  return texts;
}

// The import member is initialised after the TVisualFixture base, so *db already exists when
// TBackupImport binds to it.
struct TBackupFormFixture : TVisualFixture {
  TBackupImport import{*db, false};
  TBackupFormFixture() {
    // The rows' Match values 0 and 1 are read back as database indexes (Songs(1) in the first
    // test), so the order of these two adds matters.
    db->AddSong("/m/q.mp3", Song("/m/q.mp3", "Queen", "Innuendo", 8), false, true);
    db->AddSong("/m/o.mp3", Song("/m/o.mp3", "Metallica", "One", 2), false, true);
    import.Rows() = {Row("/cd/q.mp3", "(***) 100%: Queen - Innuendo", 0), Row("/cd/x.mp3", kBackupNoMatch, -1),
                     Row("/cd/o.mp3", "(*) 093%: Metallica - One", 1)};
  }
};

}  // namespace

TEST(BackupImportForm, ColumnsButtonsAndRows) {
  TBackupFormFixture f;
  TBackupImportForm form(f.import);
  EXPECT_EQ(form.windowTitle(), QString("Folgende Songs werden zur Datenbank hinzugefügt (* = Identische Datei gefunden)"));
  QTreeWidget& list = form.List();
  EXPECT_EQ(list.headerItem()->text(0), QString("Name"));
  EXPECT_EQ(list.headerItem()->text(1), QString("Genre"));
  EXPECT_EQ(list.headerItem()->text(2), QString("Übereinstimmung"));
  for (const char* caption :
       {"Song abspielen", "Übereinstimmung abspielen", "Song extern abspielen", "Übereinstimmung(en) markiern",
        "Song(s) aus der Liste entfernen", "Übereinstimmung(en) entfernen", "CD-Correction-Datei einlesen...",
        "Die Liste nun übernehmen", "Die Liste nun verwerfen"})
    EXPECT_NE(form.Button(QString::fromUtf8(caption)), nullptr) << caption;
  // Column 0 shows only the file name part of each row's path, in the order of Rows().
  EXPECT_EQ(Column(list, 0), (QStringList{"q.mp3", "x.mp3", "o.mp3"}));
  EXPECT_EQ(Column(list, 1)[0], QString::fromStdString(f.db->MP3MoveSubDirs()[8]));
  // The row with Match -1 was given kBackupNoMatch as its caption; its match column must show
  // exactly this text.
  EXPECT_EQ(Column(list, 2)[1], QString("000%: <keine mögliche Übereinstimmung>"));

  // Playing the row's file, externally too; marking the matches in the song list.
  std::vector<std::string> played, opened;
  // The callbacks record paths instead of playing; OpenExternal reports success by returning true.
  form.PlayFile = [&](const std::string& p) { played.push_back(p); };
  form.OpenExternal = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  // The play buttons act on the current item, here row 2 (/cd/o.mp3, Match 1), not on the
  // selection.
  list.setCurrentItem(list.topLevelItem(2));
  form.Button("Song abspielen")->click();
  form.Button("Song extern abspielen")->click();
  form.Button("Übereinstimmung abspielen")->click();
  // Both play buttons go through PlayFile: first the row's own file, then the file of database
  // song 1; the external button reaches only OpenExternal.
  EXPECT_EQ(played, (std::vector<std::string>{"/cd/o.mp3", f.db->Songs(1).FileName}));
  EXPECT_EQ(opened, std::vector<std::string>{"/cd/o.mp3"});
  // Marking is observed through a memory song list view attached to the database and sized to its
  // song count.
  TMemorySongListView view;
  f.db->SetSongListView(&view);
  view.SetItemCount(f.db->Count());
  list.clearSelection();
  list.topLevelItem(0)->setSelected(true);
  list.topLevelItem(1)->setSelected(true);
  // Row 0 (Match 0) and row 1 (Match -1) are selected, so only song 0 is marked and the unmatched
  // row adds nothing.
  form.Button("Übereinstimmung(en) markiern")->click();
  EXPECT_TRUE(view.IsSelected(0));
  EXPECT_FALSE(view.IsSelected(1));
  // The view is destroyed before f, so it is detached here to leave the database no pointer to it.
  f.db->SetSongListView(nullptr);

  // Removing: the matched rows of the selection, then the selected rows.
  form.Button("Übereinstimmung(en) entfernen")->click();
  // Rows 0 and 1 were still selected; only row 0 has a match, so only q.mp3 leaves and the
  // unmatched x.mp3 stays.
  EXPECT_EQ(Column(list, 0), (QStringList{"x.mp3", "o.mp3"}));
  list.clearSelection();
  list.topLevelItem(1)->setSelected(true);
  form.Button("Song(s) aus der Liste entfernen")->click();
  EXPECT_EQ(Column(list, 0), (QStringList{"x.mp3"}));
  // Removing rows in the window also shrinks import.Rows(), so the window edits the import's own
  // list.
  ASSERT_EQ(f.import.Rows().size(), 1u);
}

// The corrections file holds one entry for x.mp3; loading it must drop that row from the window.
TEST(BackupImportForm, CorrectionsAndTheTwoEndings) {
  TBackupFormFixture f;
  testsupport::TempDir dir;
  const std::string file = dir.File("_Corrections.txt");
  testsupport::WriteText(file, FormatCorrections({{"x.mp3", true, "", "", 0}}));
  {
    TBackupImportForm form(f.import);
    // The file name is queued before the click, because the click asks for the file to open.
    f.messages.AnswerOpenFile(file);
    form.Button("CD-Correction-Datei einlesen...")->click();
    EXPECT_EQ(Column(form.List(), 0), (QStringList{"q.mp3", "o.mp3"}));
    EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow),
              std::vector<std::string>{"Die Informationen in der Datei wurden erfolgreich eingelesen"});
    // The first recorded message call is that open-file request, checked by its caption.
    ASSERT_EQ(f.messages.Calls().front().caption, "Correction - Datei zum Einlesen öffnen");
    // "No" to the question keeps the window open.
    f.messages.AnswerWarn(false);
    form.Button("Die Liste nun verwerfen")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    f.messages.AnswerWarn(true);
    // The window is shown again so the accept button's close can be observed on a visible dialog.
    form.show();
    form.Button("Die Liste nun übernehmen")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Each closing button asked exactly one question, in click order.
    EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcWarn),
              (std::vector<std::string>{"Soll die Liste nun wirklich verworfen werden?",
                                        "Soll die Liste nun übernommen werden?"}));
  }
  // A file that is not a corrections file: the error, the list unchanged.
  testsupport::WriteText(file, "irgendwas");
  // A new window on the same import, which has two rows left after the first load.
  TBackupImportForm form(f.import);
  f.messages.AnswerOpenFile(file);
  form.Button("CD-Correction-Datei einlesen...")->click();
  // A file in the wrong format yields one error and leaves the two rows in place.
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr), std::vector<std::string>{"Die Datei ist keine Correction-Datei."});
  EXPECT_EQ(form.List().topLevelItemCount(), 2);
}

TEST(CDNamesForm, EditedNamesStoredOnOkKeptOnCancel) {
  TVisualFixture f;
  // Songs are keyed by MakeCDKey(serial, path): two songs on the first serial, one on the second.
  f.db->AddSong(MakeCDKey(0x11111111, "/a.mp3"), Song(MakeCDKey(0x11111111, "/a.mp3"), "A", "Eins"), false, true);
  f.db->AddSong(MakeCDKey(0x11111111, "/b.mp3"), Song(MakeCDKey(0x11111111, "/b.mp3"), "B", "Zwei"), false, true);
  f.db->AddSong(MakeCDKey(0x2222ABCD, "/c.mp3"), Song(MakeCDKey(0x2222ABCD, "/c.mp3"), "C", "Drei"), false, true);
  f.db->DisplayPath(MakeCDKey(0x11111111, "/a.mp3"));
  f.db->DisplayPath(MakeCDKey(0x2222ABCD, "/c.mp3"));
  {
    TCDNamesForm form(*f.db);
    EXPECT_EQ(form.windowTitle(), QString("CD-Namen anpassen"));
    QTreeWidget& list = form.List();
    EXPECT_EQ(list.headerItem()->text(0), QString("Name"));
    EXPECT_EQ(list.headerItem()->text(1), QString("Serien-Nr"));
    EXPECT_EQ(list.headerItem()->text(2), QString("Anzahl Songs"));
    // One row per serial, written as eight uppercase hex digits; column 2 counts the songs on each
    // serial, 2 and 1.
    EXPECT_EQ(Column(list, 1), (QStringList{"11111111", "2222ABCD"}));
    EXPECT_EQ(Column(list, 2), (QStringList{"2", "1"}));
    EXPECT_EQ(form.CancelButton().text(), QString("Abbrechen"));
    list.topLevelItem(1)->setText(0, "Urlaub");
    form.CancelButton().click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  // After Cancel the edited name is dropped and the display path still starts with the serial.
  EXPECT_EQ(f.db->DisplayPath(MakeCDKey(0x2222ABCD, "/c.mp3")), "2222ABCD/c.mp3");
  TCDNamesForm form(*f.db);
  form.List().topLevelItem(1)->setText(0, "Urlaub");
  form.OkButton().click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // After OK the renamed CD's path uses the new name, while the untouched first CD keeps its
  // serial.
  EXPECT_EQ(f.db->DisplayPath(MakeCDKey(0x2222ABCD, "/c.mp3")), "Urlaub/c.mp3");
  EXPECT_EQ(f.db->DisplayPath(MakeCDKey(0x11111111, "/a.mp3")), "11111111/a.mp3");
}

TEST(MusicListModel, CachedCDSongShowsTheCacheImage) {
  TVisualFixture f;
  testsupport::TempDir dir;
  TScriptedMessages messages;
  TVisResources resources;
  // The icons come from the default resource file; the test stops if it does not load.
  ASSERT_EQ(resources.Load(TVisResources::DefaultFile(), &messages, false), TResourceState::rsLoaded);
  // The move root lies inside the temp dir, so the cache copy written below stays there.
  f.db->SetMP3MoveRootDir(dir.File("root"));
  const std::string key = MakeCDKey(0x0BADCAFE, "/a.mp3");
  f.db->AddSong(key, Song(key, "Queen", "Innuendo", 8), false, true);
  f.db->AddSong("/m/b.mp3", Song("/m/b.mp3", "ABBA", "Waterloo", 8), false, true);
  TMusicListModel model;
  model.SetDatabase(f.db.get());
  model.SetResources(&resources);
  model.SetRowCount(f.db->Count());
  // Icons are compared by cache key, so the same QIcon from the resources matches.
  const auto image = [&](int row) {
    return model.data(model.index(row, mlcTitle), Qt::DecorationRole).value<QIcon>().cacheKey();
  };
  const int cd = f.db->IndexOfFile(key);
  EXPECT_EQ(image(cd), resources.Icon(kIconCD).cacheKey());
  // With the two songs at rows 0 and 1, 1 - cd is the row of the plain MP3 file.
  EXPECT_EQ(image(1 - cd), resources.Icon(kIconMP3).cacheKey());
  // With its copy in the cache the CD song (medium absent) shows the cache image.
  std::filesystem::create_directories(dir.File("root/" + f.db->MP3MoveSubDirs()[8]));
  // The copy is named "Artist - Title.mp3" inside the genre 8 subdirectory under the root.
  testsupport::WriteText(dir.File("root/" + f.db->MP3MoveSubDirs()[8] + "/Queen - Innuendo.mp3"), "x");
  // Clearing the cache list makes the database look again, so the new copy is found.
  f.db->ClearCacheList();
  EXPECT_EQ(image(cd), resources.Icon(kIconCache).cacheKey());
}
