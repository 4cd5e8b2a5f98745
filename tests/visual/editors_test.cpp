// The tag editor and the property view against a database of real MP3 files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "metadata/id3v2picture.h"
#include "metadata/readid3tag.h"
#include "support/mpegfixtures.h"
#include "metadata/saveid3tag.h"
#include "support/audiofiles.h"
#include "visual/id3propertyview.h"
#include "visual/id3tageditor.h"
#include "visual/musiclistview.h"
#include "visual/visualfixture.h"

namespace {

// Tests the tag editor and the property view against three real MP3 copies of one encoded source.
// Make encodes the source, copies it three times, writes different titles and albums into each
// tag, adds the files to the database, enables renaming and attaches a song list view; every test
// asserts on its result. Mark sets the list's selection and settles events so the editor and view
// follow it, Row finds a song by title, and FromFile rereads a tag from disk to see what was
// written. The cover test builds a tag with an APIC frame in front of the source's audio.
struct TFileFixture : TVisualFixture {
  testsupport::TempDir dir;
  std::unique_ptr<TMusicListView> list;

  // Three MP3 files with tags; the song list is attached and nothing marked.
  bool Make() {
    // An empty path makes Make fail, and each test asserts on that.
    const std::string source = testsupport::EncodeMp3(dir, "source.mp3", "-b 128");
    if (source.empty()) return false;
    const char* titles[] = {"Abend", "Morgen", "Nacht"};
    for (int i = 0; i < 3; ++i) {
      // The copies are named songa.mp3, songb.mp3 and songc.mp3.
      const std::string path = dir.File(std::string("song") + char('a' + i) + ".mp3");
      std::filesystem::copy_file(source, path);
      TID3Tag tag;
      ReadID3Tag(path, tag, TReadID3TagOptions{});
      tag.Title = titles[i];
      tag.Artist = "Berger";
      // Only "Nacht" gets album "Nord", so album differs between it and the others.
      tag.Album = i == 2 ? "Nord" : "Süd";
      tag.Year = "1999";
      tag.Comment = "";
      if (!SaveID3Tag(path, tag, true, false)) return false;
      if (db->AddMP3(path) < 0) return false;
    }
    db->SetRenameAndMoveMP3s(true);
    list = std::make_unique<TMusicListView>(messages);
    list->SetMusicDatabase(db.get());
    return db->Count() == 3;
  }
  // Clears every mark before setting the wanted ones, then settles so the editor and view see the
  // selection.
  void Mark(std::initializer_list<int> rows) {
    for (int i = 0; i < db->Count(); ++i) list->SetSelected(i, false);
    for (const int r : rows) list->SetSelected(r, true);
    Settle();
  }
  // Linear search by title; -1 when no song has it.
  int Row(const std::string& title) const {
    for (int i = 0; i < db->Count(); ++i)
      if (db->Songs(i).Title == title) return i;
    return -1;
  }
  // Reads the tag from the file itself, not from the database, to check what was saved.
  TID3Tag FromFile(int row) const {
    TID3Tag tag;
    ReadID3Tag(db->Songs(row).FileName, tag, TReadID3TagOptions{});
    return tag;
  }
};

TEST(ID3TagEditor, ShowsCommonValuesAndStoresOnlyEditedFieldsIntoTheFiles) {
  TFileFixture f;
  ASSERT_TRUE(f.Make());
  TID3TagEditor editor;
  editor.SetMusicDatabase(f.db.get());
  f.Mark({f.Row("Abend"), f.Row("Nacht")});
  // Artist and year are the same; title and album differ and show empty.
  EXPECT_EQ(editor.Field(tfArtist)->text(), "Berger");
  EXPECT_EQ(editor.Field(tfYear)->text(), "1999");
  EXPECT_EQ(editor.Field(tfTitle)->text(), "");
  EXPECT_EQ(editor.Field(tfAlbum)->text(), "");
  // Apply stays disabled until a field is edited.
  EXPECT_FALSE(editor.ApplyButton()->isEnabled());

  editor.Field(tfArtist)->setText("Vogel");
  EXPECT_TRUE(editor.ApplyButton()->isEnabled());
  // Apply returns the number of songs written: the two marked ones.
  EXPECT_EQ(editor.Apply(), 2);
  for (const char* title : {"Abend", "Nacht"}) {
    const int row = f.Row(title);
    ASSERT_GE(row, 0) << title;
    EXPECT_EQ(f.db->Songs(row).Artist, "Vogel");
    const TID3Tag stored = f.FromFile(row);
    EXPECT_EQ(stored.Artist, "Vogel");
    EXPECT_EQ(stored.Title, title);  // the differing field was left alone
  }
  EXPECT_EQ(f.FromFile(f.Row("Nacht")).Album, "Nord");
  EXPECT_EQ(f.FromFile(f.Row("Abend")).Album, "Süd");
  EXPECT_EQ(f.db->Songs(f.Row("Morgen")).Artist, "Berger");  // not marked
}

TEST(ID3TagEditor, MenuHasItsEntriesAndRunsTheBulkCommandsOnTheMarkedSongs) {
  TFileFixture f;
  ASSERT_TRUE(f.Make());
  TID3TagEditor editor;
  editor.SetMusicDatabase(f.db.get());
  TMenuExItem& menu = editor.Menu();
  EXPECT_EQ(menu.Caption(), "ID3-Tag");
  const std::vector<std::pair<int, std::string>> expected = {
      {101, "Titel und Artist vertauschen"}, {102, "Album und Artist vertauschen"},
      {103, "Album und Titel vertauschen"},  {104, "Album und Kommentar vertauschen"},
      {0, "-"},
      {111, "0-Jahresangaben entfernen"},    {112, "Führende Zahlen entfernen"},
      {116, "Längenangaben entfernen"},      {113, "Im Namen enthaltenes Album extrahieren"},
      {114, "ID3-Tag entfernen"},            {115, "ID3-Tag neu einlesen"},
      {0, "-"},
      {201, "Flag setzen"},                  {202, "Flag entfernen"}};
  // The count includes the two separators, 14 entries in all.
  ASSERT_EQ(menu.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < menu.Count(); ++i) {
    EXPECT_EQ(menu.Items(i).Caption(), expected[static_cast<std::size_t>(i)].second);
    // Separators carry 0 in the table and their command is not checked.
    if (!menu.Items(i).IsSeparator()) {
      EXPECT_EQ(menu.Items(i).Command(), expected[static_cast<std::size_t>(i)].first);
    }
  }

  f.Mark({f.Row("Morgen")});
  menu.FindCommand(101)->Click();  // swap title and artist
  // After the swap the former artist is the title, so the song is found as "Berger".
  const int row = f.Row("Berger");
  ASSERT_GE(row, 0);
  EXPECT_EQ(f.db->Songs(row).Artist, "Morgen");
  EXPECT_EQ(f.FromFile(row).Title, "Berger");

  f.Mark({f.Row("Abend"), f.Row("Nacht")});
  f.messages.AnswerChoice(1);  // "Beschädigt"
  menu.FindCommand(201)->Click();
  // Choice 1 is checked through flag bit value 2 on both marked songs.
  EXPECT_EQ(f.db->Songs(f.Row("Abend")).Flags & 2u, 2u);
  EXPECT_EQ(f.db->Songs(f.Row("Nacht")).Flags & 2u, 2u);
  EXPECT_EQ(f.db->Songs(row).Flags & 2u, 0u);
}

TEST(ID3PropertyView, PagesShowNothingOneSongTwoSongsAndASummary) {
  TFileFixture f;
  ASSERT_TRUE(f.Make());
  TID3PropertyView view;
  view.SetMusicDatabase(f.db.get());
  // Three pages; with nothing marked the first one shows only kNoDataText.
  ASSERT_EQ(view.count(), 3);
  EXPECT_EQ(view.tabText(0), "Allgemein");
  EXPECT_EQ(view.tabText(2), "ID3v2 Tag");
  EXPECT_EQ(view.PageRows(0), QStringList{kNoDataText});

  f.Mark({f.Row("Nacht")});
  // Page rows read "label\tvalue".
  const QStringList general = view.PageRows(0);
  EXPECT_TRUE(general.contains("Titel\tNacht"));
  EXPECT_TRUE(general.contains("Album\tNord"));
  EXPECT_TRUE(general.contains("Flags\t(keine)"));
  const QStringList details = view.PageRows(1);
  // 128 KBit/s comes from the "-b 128" encoding.
  EXPECT_TRUE(details.contains("Bitrate\t128 KBit/s")) << details.join("|").toStdString();
  EXPECT_TRUE(details.contains("Frequenz\t44.1 kHz"));
  bool titleFrame = false;
  // A row of the ID3v2 page starts with the frame caption and ends with its value.
  for (const QString& r : view.PageRows(2)) titleFrame |= r.startsWith("Titel (TIT2)") && r.endsWith("Nacht");
  EXPECT_TRUE(titleFrame) << view.PageRows(2).join("|").toStdString();

  f.Mark({f.Row("Abend"), f.Row("Nacht")});
  // With two songs, page 1 becomes a three-column comparison of their values.
  QTreeWidget* compare = view.Page(1);
  ASSERT_EQ(compare->columnCount(), 3);
  EXPECT_EQ(compare->headerItem()->text(0), "Variable");
  EXPECT_EQ(compare->headerItem()->text(1), "Erster Wert");
  EXPECT_EQ(compare->headerItem()->text(2), "Zweiter Wert");
  EXPECT_TRUE(view.PageRows(1).contains("Album\tSüd\tNord"));
  EXPECT_TRUE(view.PageRows(0).contains("Anzahl Songs\t2"));

  f.Mark({0, 1, 2});
  EXPECT_TRUE(view.PageRows(0).contains("Anzahl Songs\t3"));
  // The three copies share one short audio, summing to 0:03.
  EXPECT_TRUE(view.PageRows(0).contains("Gesamtlänge\t0:03"));
}

TEST(ID3PropertyView, ShowsTheCoverOfASongWhoseTagCarriesOne) {
  TFileFixture f;
  ASSERT_TRUE(f.Make());
  // A song whose ID3v2 tag carries a 40 x 20 PNG as its front cover.
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  // APIC payload: text encoding 0, the MIME type, its 0 terminator, the picture type, an empty
  // description with its 0, then the PNG bytes.
  fixtures::Bytes apic = {0};
  for (const char c : std::string("image/png")) apic.push_back(static_cast<std::uint8_t>(c));
  apic.insert(apic.end(), {0, kPictureFrontCover, 0});
  apic.insert(apic.end(), png.begin(), png.end());
  // Text frames start with encoding byte 0.
  fixtures::Bytes bytes = fixtures::ID3v2Tag(
      {{"TIT2", {0, 'B', 'i', 'l', 'd'}}, {"TPE1", {0, 'M', 'a', 'l', 'e', 'r'}}, {"APIC", apic}}, 64);
  // The audio of a song without a tag.
  const auto audio = testsupport::ReadAll(f.dir.File("source.mp3"));
  // The tag is followed by the untagged source audio.
  bytes.insert(bytes.end(), audio.begin(), audio.end());
  const std::string path = f.dir.File("cover.mp3");
  testsupport::WriteAll(path, bytes);
  ASSERT_GE(f.db->AddMP3(path), 0);

  TID3PropertyView view;
  view.SetMusicDatabase(f.db.get());
  ASSERT_GE(f.Row("Bild"), 0);
  f.Mark({f.Row("Bild")});
  // One song with a picture: the label is visible and shows the 40 x 20 red image.
  ASSERT_FALSE(view.Cover()->isHidden());
  EXPECT_EQ(view.Cover()->pixmap().size(), QSize(40, 20));
  EXPECT_EQ(view.Cover()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
  // A song without a picture, and several songs, show none.
  f.Mark({f.Row("Nacht")});
  EXPECT_TRUE(view.Cover()->isHidden());
  f.Mark({f.Row("Bild")});
  // Marking the cover song again and then three songs checks that several songs hide it.
  f.Mark({f.Row("Bild"), f.Row("Nacht"), f.Row("Abend")});
  EXPECT_TRUE(view.Cover()->isHidden());
}

}  // namespace
