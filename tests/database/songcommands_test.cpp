// The song commands of the database menu on a database of generated songs:
// manual length, genre adjustment, a cancelled bulk command, copying and the
// burn preparation.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/database/bulkcommands.h"
#include "core/database/filecopy.h"
#include "database/dbtestutil.h"
#include "platform/filesync.h"

namespace fs = std::filesystem;

namespace {

using dbtest::Song;
using testsupport::Bytes;

// Byte i is (i*31 + seed) mod 256, so seed 1 gives 1, 32, 63, …; different seeds let copies of
// different songs be told apart.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
  return b;
}

// Renaming and moving are off, so song files stay where the test wrote them. The view must be set
// for the marked selection to work.
struct TSongFixture : dbtest::TDbFixture {
  TMemorySongListView view;
  TSongFixture() {
    db->SetRenameAndMoveMP3s(false);
    db->SetSongListView(&view);
  }
  // The view is a member and is destroyed before the base fixture's database, so it is unset here
  // to leave no dangling pointer.
  ~TSongFixture() { db->SetSongListView(nullptr); }
  // A song whose file holds `size` bytes of a pattern.
  void AddWithContent(TID3Tag tag, std::size_t size, std::uint8_t seed) {
    // The name is copied before the tag is moved into Add.
    const std::string name = tag.FileName;
    Add(std::move(tag));
    testsupport::WriteAll(dir.File(name), Pattern(size, seed));
  }
  void Mark(std::initializer_list<const char*> files) {
    // Every row is unmarked first, so only the given files end up marked.
    for (int i = 0; i < db->Count(); ++i) view.SetSelected(i, false);
    for (const char* file : files) view.SetSelected(db->IndexOfFile(dir.File(file)), true);
  }
  const TID3Tag& ByFile(const std::string& file) { return db->Songs(db->IndexOfFile(dir.File(file))); }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Sorting makes the comparisons independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(ManualLength, ParsesMinutesAndSecondsAndRefusesTheRest) {
  // Minutes times 60 plus seconds: 3*60+75 = 255, 12*60+5 = 725, 1*60-10 = 50. "-1:10" gives -50
  // and "1:-61" gives -1, both refused; "2000:00" and the huge value are refused too.
  EXPECT_EQ(ParseManualLength("3:75"), 255);
  EXPECT_EQ(ParseManualLength("0:00"), 0);
  EXPECT_EQ(ParseManualLength("12:5"), 725);
  EXPECT_EQ(ParseManualLength("1:-10"), 50);  // only the whole length must not be negative
  for (const char* bad : {"-1:10", "abc", "3:", ":30", "3", "3:x", "1:-61", "a:10", "2000:00", "99999999999:0"})
    EXPECT_FALSE(ParseManualLength(bad).has_value()) << bad;
}

TEST(ManualLength, AskedLengthGoesToTheMarkedSongsWithTheLengthFlag) {
  TSongFixture f;
  f.Add(Song("a.mp3", "Berger", "Abend", 0, 100));
  f.Add(Song("b.mp3", "Vogel", "Morgen", 0, 100));
  f.Mark({"a.mp3"});
  f.messages.AnswerInput("3:75");
  EXPECT_EQ(f.db->SetLengthManually(kSelectMarked), 1);
  EXPECT_EQ(f.ByFile("a.mp3").Length, 255);
  // Flag bit 4 marks a length that was set by hand.
  EXPECT_EQ(f.ByFile("a.mp3").Flags & 4u, 4u);
  EXPECT_EQ(f.ByFile("b.mp3").Length, 100);
  const TMessageCall& ask = f.messages.Calls().back();
  EXPECT_EQ(ask.caption, "Länge der Songs manuell setzen");
  EXPECT_EQ(ask.text, "Neue Länge (in m:s):");

  // Refused entries and a cancel change nothing.
  f.db->SetModified(false);
  for (const char* bad : {"-1:10", "abc", "3:"}) {
    f.messages.AnswerInput(std::string(bad));
    EXPECT_EQ(f.db->SetLengthManually(kSelectAll), 0) << bad;
  }
  f.messages.AnswerInput(std::nullopt);
  EXPECT_EQ(f.db->SetLengthManually(kSelectAll), 0);
  EXPECT_FALSE(f.db->Modified());

  // Several songs: with progress.
  f.Mark({"a.mp3", "b.mp3"});
  f.messages.AnswerInput("1:00");
  EXPECT_EQ(f.db->SetLengthManually(kSelectMarked), 2);
  EXPECT_EQ(f.ByFile("b.mp3").Length, 60);
  // With two songs the command reports progress to the view.
  EXPECT_FALSE(f.view.ProgressShown().empty());
}

TEST(GenreAdjustment, SameArtistSimilarArtistAndNoneWithAndWithoutAsking) {
  TSongFixture f;
  f.Add(Song("m.mp3", "Metallica", "One", 4));
  f.Add(Song("q.mp3", "Queen", "Innuendo", 8));
  f.Add(Song("n.mp3", "QUEEN", "Flash"));
  f.Add(Song("t.mp3", "Metalica", "Fuel"));  // one letter off: 88 percent
  f.Add(Song("z.mp3", "Zappa", "Peaches"));

  // The same artist, case aside: no question.
  EXPECT_EQ(f.db->AdjustGenre(f.db->IndexOfFile(f.dir.File("n.mp3")), true), 1);
  EXPECT_EQ(f.ByFile("n.mp3").MainGenre, 8);

  // A similar artist with asking: no leaves the song without a genre and says so.
  f.messages.AnswerBox(TModalResult::mrNo);
  // Answering no leaves genre 0, reports an error and counts no song.
  EXPECT_EQ(f.db->AdjustGenre(f.db->IndexOfFile(f.dir.File("t.mp3")), true), 0);
  EXPECT_EQ(f.ByFile("t.mp3").MainGenre, 0);
  const auto boxes = f.messages.Texts(TMessageCallKind::mcBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Soll für Metalica der Artist Metallica verwendet werden (88% Übereinstimmung)");
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcErr).back(),
            "Kann kein passendes Genre für den Song Metalica - Fuel finden.");
  f.messages.AnswerBox(TModalResult::mrYes);
  EXPECT_EQ(f.db->AdjustGenre(f.db->IndexOfFile(f.dir.File("t.mp3")), true), 1);
  EXPECT_EQ(f.ByFile("t.mp3").MainGenre, 4);

  // Without asking, for all songs: only Zappa stays without a genre.
  TID3Tag t = f.ByFile("t.mp3");
  // The genre is reset so the bulk run has this song to fix again.
  t.MainGenre = 0;
  f.db->ChangeSong(f.db->IndexOfFile(f.dir.File("t.mp3")), t);
  const auto errorsBefore = f.messages.Texts(TMessageCallKind::mcErr).size();
  // Without asking, the similar artist's genre is taken directly. Only one song changes and Zappa
  // gets one error, while the box count stays at 2.
  EXPECT_EQ(f.db->AdjustGenre(kSelectAll, false), 1);
  EXPECT_EQ(f.ByFile("t.mp3").MainGenre, 4);
  EXPECT_EQ(f.ByFile("z.mp3").MainGenre, 0);
  const auto errors = f.messages.Texts(TMessageCallKind::mcErr);
  ASSERT_EQ(errors.size(), errorsBefore + 1);
  EXPECT_EQ(errors.back(), "Kann kein passendes Genre für den Song Zappa - Peaches finden.");
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcBox).size(), 2u);  // no further question

  // The look-up the backup import uses names the artist that gave the genre.
  std::string from;
  // The lookup also accepts a close spelling and returns the genre together with the artist it
  // came from; an unknown artist gives 0.
  EXPECT_EQ(f.db->FindMainGenre("Metallika", false, &from), 4);
  EXPECT_EQ(from, "Metallica");
  EXPECT_EQ(f.db->FindMainGenre("Beethoven", false), 0);
}

TEST(BulkCommands, CancelKeepsWhatWasDoneAndSaysHowMany) {
  TSongFixture f;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) f.Add(Song(name, "Berger", name));
  int reports = 0;
  f.db->OnProgress.Add([&](TComponent*, int, int, int, int, TProgressType, const std::string&) {
    // Cancelling on the third progress report leaves two of the four songs flagged, and the count
    // returned and the message both say 2.
    if (++reports == 3) f.db->CancelOperation();  // before the third song
  });
  EXPECT_EQ(f.db->SetFlag(kSelectAll, 2), 2);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow).back(), "Abgebrochen: 2 von 4 Songs wurden bearbeitet.");
  int flagged = 0;
  for (int i = 0; i < f.db->Count(); ++i) flagged += (f.db->Songs(i).Flags & 2u) ? 1 : 0;
  EXPECT_EQ(flagged, 2);
  EXPECT_FALSE(f.db->Busy());
}

TEST(CopyMarked, AsksBeforeReplacingAndNeverLeavesAHalfFile) {
  TSongFixture f;
  // Three full blocks plus 17 bytes make the copy of a take several progress steps.
  f.AddWithContent(Song("a.mp3", "Berger", "Abend"), 3 * kCopyBlockSize + 17, 1);
  f.AddWithContent(Song("b.mp3", "Vogel", "Morgen"), 1000, 2);
  const std::string target = f.dir.File("ziel");
  fs::create_directories(target);
  testsupport::WriteText(target + "/a.mp3", "alt");
  f.Mark({"a.mp3", "b.mp3"});

  // No: the old file stays; b is copied.
  f.messages.AnswerDirectory(target);
  f.messages.AnswerBox(TModalResult::mrNo);
  // No keeps "alt" in place; only b is copied, so the count is 1.
  EXPECT_EQ(f.db->CopyMarkedTo(), 1);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcBox).back(), "Die Datei a.mp3 existiert bereits. Überschreiben?");
  const TMessageCall* dialog = nullptr;
  for (const auto& c : f.messages.Calls())
    if (c.kind == TMessageCallKind::mcDirectory) dialog = &c;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, "Kopieren der markierten Songs");
  EXPECT_EQ(dialog->text, "Ziel für die markierten Songs auswählen:");
  EXPECT_EQ(testsupport::ReadAll(target + "/a.mp3"), (Bytes{'a', 'l', 't'}));
  EXPECT_EQ(testsupport::ReadAll(target + "/b.mp3"), Pattern(1000, 2));

  // Cancelled in the middle of a's copy: the old a stays whole, nothing else appears.
  fs::remove(target + "/b.mp3");
  f.db->OnProgress.Add([&](TComponent*, int, int, int curSub, int, TProgressType, const std::string&) {
    // The cancel comes after a's first block. The old a must stay whole and no partial or
    // temporary file may be left beside it.
    if (curSub > 0) f.db->CancelOperation();
  });
  f.messages.AnswerBox(TModalResult::mrYes);
  EXPECT_EQ(f.db->CopyMarkedTo(target), 0);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow).back(), "Abgebrochen: 0 von 2 Songs wurden bearbeitet.");
  EXPECT_EQ(TSongFixture::Names(target), std::vector<std::string>{"a.mp3"});
  EXPECT_EQ(testsupport::ReadAll(target + "/a.mp3"), (Bytes{'a', 'l', 't'}));
}

TEST(CopyMarked, FailedCopyLeavesTheTargetAndAsksToGoOn) {
  TSongFixture f;
  f.AddWithContent(Song("a.mp3", "Berger", "Abend"), 2 * kCopyBlockSize, 1);
  const std::string target = f.dir.File("ziel");
  fs::create_directories(target);
  testsupport::WriteText(target + "/a.mp3", "alt");
  f.Mark({"a.mp3"});
  int writes = 0;
  // Every call other than Write passes, and so does the first Write; the second fails (2 < 2 is
  // false), like a full disk in mid-copy.
  SetWriteCallHook([&](TWriteCall call) { return call != TWriteCall::Write || ++writes < 2; });  // disk full
  f.messages.AnswerBox(TModalResult::mrYes);
  // Answering no to the warning stops the command, and the hook is cleared right after.
  f.messages.AnswerWarn(false);
  const int copied = f.db->CopyMarkedTo(target);
  SetWriteCallHook({});
  EXPECT_EQ(copied, 0);
  const auto warns = f.messages.Texts(TMessageCallKind::mcWarn);
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_EQ(warns[0], "Die Datei " + f.dir.File("a.mp3") + " konnte nicht nach " + target +
                          "/a.mp3 kopiert werden. Trotzdem fortfahren?");
  // After the failed copy the target still holds only the old a, unchanged.
  EXPECT_EQ(TSongFixture::Names(target), std::vector<std::string>{"a.mp3"});
  EXPECT_EQ(testsupport::ReadAll(target + "/a.mp3"), (Bytes{'a', 'l', 't'}));
}

TEST(BurnPreparation, CopiesIntoNewFoldersAndWritesThePlaylist) {
  TSongFixture f;
  f.AddWithContent(Song("a.mp3", "Berger", "Abend", 0, 185), 500, 1);
  fs::create_directories(f.dir.File("other"));
  f.AddWithContent(Song("other/a.mp3", "Vogel", "Morgen", 0, 61), 600, 2);
  const std::string burn = f.dir.File("cd/eins");
  EXPECT_EQ(f.db->PrepareBurn(kSelectAll, burn), 2);
  // Both songs are named a.mp3, so the second copy gets "a (1).mp3".
  EXPECT_EQ(TSongFixture::Names(burn), (std::vector<std::string>{"Brennliste.m3u", "a (1).mp3", "a.mp3"}));
  const Bytes list = testsupport::ReadAll(burn + "/Brennliste.m3u");
  const std::string text(list.begin(), list.end());
  // The list names the copies beside it, in the order they were made.
  const std::string first = f.db->Songs(0).Artist == "Berger"
                                ? "#EXTINF:185,Berger - Abend\na.mp3\n#EXTINF:61,Vogel - Morgen\na (1).mp3\n"
                                : "#EXTINF:61,Vogel - Morgen\na.mp3\n#EXTINF:185,Berger - Abend\na (1).mp3\n";
  EXPECT_EQ(text, "#EXTM3U\n" + first);

  // A second run adds to the list and never replaces a copy.
  f.Mark({"a.mp3"});
  // A second run appends to the list and takes the next free name, "a (2).mp3", holding Berger's
  // content.
  EXPECT_EQ(f.db->PrepareBurn(kSelectMarked, burn), 1);
  const Bytes list2 = testsupport::ReadAll(burn + "/Brennliste.m3u");
  EXPECT_EQ(std::string(list2.begin(), list2.end()), "#EXTM3U\n" + first + "#EXTINF:185,Berger - Abend\na (2).mp3\n");
  EXPECT_EQ(testsupport::ReadAll(burn + "/a (2).mp3"), Pattern(500, 1));
}

}  // namespace
