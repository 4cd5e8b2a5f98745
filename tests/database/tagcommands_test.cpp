/*
 * Tests the tag and flag commands, run over one song, all songs or the songs marked in the view.
 * Each command returns the number of songs it changed and stores nothing when none changed. The
 * tests also show which commands ask first: removing or re-reading tags always asks, and setting a
 * flag asks which one when none is given. TTagFixture turns off renaming and moving, since the
 * test files are empty and only the records should change. It also attaches its own view for
 * marking and progress.
 */
#include <gtest/gtest.h>

#include "database/dbtestutil.h"

namespace {

using dbtest::Song;

struct TTagFixture : dbtest::TDbFixture {
  TMemorySongListView view;
  TTagFixture() {
    db->SetRenameAndMoveMP3s(false);  // empty files: only the records change
    db->SetSongListView(&view);
  }
  const TID3Tag& ByTitle(const std::string& title) {
    for (int i = 0; i < db->Count(); ++i)
      if (db->Songs(i).Title == title) return db->Songs(i);
    // When no title matches, the lookup returns a default tag, so checks on a missing song see
    // empty fields instead of failing to compile or crash.
    static TID3Tag none;
    return none;
  }
};

TEST(TagCommand, SwapsAndCleanupsChangeOnlyTheSelectedSongs) {
  TTagFixture f;
  TID3Tag a = Song("a.mp3", "Berger", "Abend (3.45)");
  a.Year = "0";
  a.Album = "Süd";
  a.Comment = "Live";
  f.Add(a);
  f.Add(Song("b.mp3", "Vogel", "Morgen ( 12 )"));
  const int ia = f.db->IndexOfFile(f.dir.File("a.mp3"));
  // The command on one index returns 1: "(3.45)" is removed from the title and the artist is
  // untouched.
  EXPECT_EQ(f.db->TagCommand(ia, tkRemoveLengthSuffix), 1);
  EXPECT_EQ(f.ByTitle("Abend").Artist, "Berger");
  // Over all songs the command changes none: "Abend" has no suffix left, and "( 12 )" with blanks
  // stays as it is.
  EXPECT_EQ(f.db->TagCommand(kSelectAll, tkRemoveLengthSuffix), 0);  // "( 12 )" has blanks: stays
  EXPECT_EQ(f.ByTitle("Morgen ( 12 )").Artist, "Vogel");

  // The year "0" is cleared to an empty string.
  EXPECT_EQ(f.db->TagCommand(f.db->IndexOfFile(f.dir.File("a.mp3")), tkClearZeroYear), 1);
  EXPECT_EQ(f.ByTitle("Abend").Year, "");
  EXPECT_EQ(f.db->TagCommand(f.db->IndexOfFile(f.dir.File("a.mp3")), tkSwapAlbumComment), 1);
  EXPECT_EQ(f.ByTitle("Abend").Album, "Live");
  EXPECT_EQ(f.ByTitle("Abend").Comment, "Süd");

  // The marked songs: both swap title and artist, with progress.
  f.view.SetSelected(0, true);
  f.view.SetSelected(1, true);
  // Both marked songs change, so the count is 2.
  EXPECT_EQ(f.db->TagCommand(kSelectMarked, tkSwapTitleArtist), 2);
  EXPECT_EQ(f.ByTitle("Berger").Artist, "Abend");
  EXPECT_EQ(f.ByTitle("Vogel").Artist, "Morgen ( 12 )");
  bool sawCaption = false;
  // The progress shown for the marked songs runs to a maximum of 2.
  for (const auto& p : f.view.ProgressShown()) sawCaption |= p.max == 2;
  EXPECT_TRUE(sawCaption);
}

TEST(TagCommand, NothingChangedIsNotStoredAndRemovalAsksFirst) {
  TTagFixture f;
  f.Add(Song("a.mp3", "Berger", "Abend"));
  // Clearing the modified flag first lets the test show that a command changing nothing stores
  // nothing.
  f.db->SetModified(false);
  EXPECT_EQ(f.db->TagCommand(kSelectAll, tkClearZeroYear), 0);
  EXPECT_FALSE(f.db->Modified());
  f.messages.AnswerWarn(false);
  // Declining the warning leaves the tags in place and returns 0.
  EXPECT_EQ(f.db->TagCommand(kSelectAll, tkRemoveTags), 0);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcWarn),
            std::vector<std::string>{"Sollen wirklich die ID3-Tags aller markierter Dateien entfernen werden?"});
  f.messages.AnswerWarn(false);
  EXPECT_EQ(f.db->TagCommand(kSelectAll, tkReread), 0);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcWarn).back(),
            "Sollen wirklich die ID3-Tags aller markierter Dateien neu eingelesen werden?");
  EXPECT_EQ(f.db->TagCommand(kSelectMarked, tkSwapTitleArtist), 0);  // nothing marked
}

TEST(FlagCommands, SetAndRemoveStoreOnlyChangedSongsAndAskWithoutAFlag) {
  TTagFixture f;
  TID3Tag burnt = Song("a.mp3", "Berger", "Abend");
  burnt.Flags = 1;
  f.Add(burnt);
  f.Add(Song("b.mp3", "Vogel", "Morgen"));
  f.db->SetModified(false);
  // The song already has flag 1, so it counts 0 and the database stays unmodified.
  EXPECT_EQ(f.db->SetFlag(f.db->IndexOfFile(f.dir.File("a.mp3")), 1), 0);  // has it already
  EXPECT_FALSE(f.db->Modified());
  // Only b lacks flag 1, so one song changes.
  EXPECT_EQ(f.db->SetFlag(kSelectAll, 1), 1);
  EXPECT_EQ(f.ByTitle("Morgen").Flags, 1u);

  // Flag 0 means the user picks one. Option index 3 ("Remixed") sets flag 8 on both songs, as the
  // RemoveFlag(…, 8) below confirms.
  f.messages.AnswerChoice(3);  // "Remixed"
  EXPECT_EQ(f.db->SetFlag(kSelectAll, 0), 2);
  const TMessageCall& ask = f.messages.Calls().back();
  EXPECT_EQ(ask.caption, "Flag setzen");
  EXPECT_EQ(ask.text, "Welches Flag soll gesetzt werden?");
  EXPECT_EQ(ask.options, (std::vector<std::string>{"Gebrannt", "Beschädigt", "Korrekte Länge", "Remixed"}));
  EXPECT_TRUE(f.ByTitle("Abend").HasFlag8);

  // A cancelled choice changes nothing.
  f.messages.AnswerChoice(std::nullopt);
  EXPECT_EQ(f.db->RemoveFlag(kSelectAll, 0), 0);  // cancelled
  // Removing flag 8 clears it on both songs and leaves flag 1 on "Abend".
  EXPECT_EQ(f.db->RemoveFlag(kSelectAll, 8), 2);
  EXPECT_EQ(f.ByTitle("Abend").Flags, 1u);
  EXPECT_FALSE(f.ByTitle("Abend").HasFlag8);
}

}  // namespace
