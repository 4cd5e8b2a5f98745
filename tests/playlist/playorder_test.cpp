// The play orders, History and ForwardQueue, the all-played step, scan mode
// and the player's calls, on the test clock.

#include <gtest/gtest.h>

#include <set>

#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "core/playlist/playlistrandom.h"
#include "playlist/playlisttestutil.h"
#include "support/fakemediaprobe.h"
#include "support/scopedenv.h"

using playlisttest::TPlayListFixture;
using Names = std::vector<std::string>;

namespace {

constexpr const char* kAllPlayed = "Es wurden alle in der PlayList enthaltenen Lieder abgespielt.";

// Entry keys cut to base names, for comparison with played names.
Names BaseNames(const TPlayList& list) {
  Names names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(playlisttest::BaseName(list.Entry(i)));
  return names;
}

// Plays `steps` times through PlayNext and returns the names played.
Names Step(TPlayListFixture& f, int steps) {
  // opened only grows, so this call's names are those past its old size; a step that opens nothing
  // adds none.
  const std::size_t before = f.opened.size();
  for (int i = 0; i < steps; ++i) f.list->PlayNext(false, false, false, true);
  return Names(f.opened.begin() + static_cast<std::ptrdiff_t>(before), f.opened.end());
}

TEST(PlayOrder, DownwardsPlaysEachEntryOnceThenReportsAllPlayedOnce) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  // With the second flag set PlayNext only reports whether a next song exists: nothing opens
  // (three files in all below) and no message appears.
  EXPECT_TRUE(f.list->PlayNext(false, true, false, true));
  EXPECT_EQ(Step(f, 3), (Names{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_EQ(f.HistoryNames(), (Names{"c.mp3", "b.mp3", "a.mp3"}));
  EXPECT_FALSE(f.list->PlayNext(false, true, false, true));
  EXPECT_EQ(f.AllPlayedMessages(), 0);
  // A real call with everything played returns false and shows the all-played message once.
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  EXPECT_TRUE(Step(f, 0).empty());
  EXPECT_EQ(f.AllPlayedMessages(), 1);
  EXPECT_EQ(f.opened.size(), 3u);
}

TEST(PlayOrder, DownwardsWithEveryEntryPlayedBeforeShowsTheMessageOnce) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3"});
  // a is current and both keys are already in History, so nothing is left: no file opens and that
  // message is the only one shown.
  f.list->SetCurrentEntry(f.list->Entry(0));
  f.list->History().InsertFront(f.list->Entry(0));
  f.list->History().InsertFront(f.list->Entry(1));
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  EXPECT_TRUE(f.opened.empty());
  EXPECT_EQ(f.AllPlayedMessages(), 1);
  EXPECT_EQ(f.messages.Calls().size(), 1u);
}

TEST(PlayOrder, RepeatAllStartsANewPassAfterTheCurrentEntry) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  f.list->SetRepeatAll(true);
  EXPECT_EQ(Step(f, 2), (Names{"a.mp3", "b.mp3"}));
  // The user jumps to a; the pass goes on with c, then starts again after a.
  f.list->PlayEntry(0, false, false, true, true);
  EXPECT_EQ(Step(f, 1), (Names{"c.mp3"}));
  // Every entry has now played, yet the check says yes because repeat starts a new pass.
  EXPECT_TRUE(f.list->PlayNext(false, true, false, true));
  EXPECT_EQ(Step(f, 1), (Names{"a.mp3"}));
  // The new pass emptied History except c, current at that moment, and then a was added.
  EXPECT_EQ(f.HistoryNames(), (Names{"a.mp3", "c.mp3"}));
  EXPECT_EQ(Step(f, 2), (Names{"b.mp3", "c.mp3"}));
  EXPECT_EQ(f.AllPlayedMessages(), 0);
}

TEST(PlayOrder, RepeatAllReplaysAOneEntryListAndGivesUpWhenNothingPlays) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3"});
  f.list->SetRepeatAll(true);
  // A one-entry list replays its only entry on each step.
  EXPECT_EQ(Step(f, 3), (Names{"a.mp3", "a.mp3", "a.mp3"}));
  // The file vanished: the call ends instead of starting pass after pass.
  std::filesystem::remove(f.dir.File("a.mp3"));
  // With the file gone no order loops: each call returns false.
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  f.list->SetPlayOrder(TPlayOrder::poRandom);
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  f.list->SetPlayOrder(TPlayOrder::poUpwards);
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
}

TEST(PlayOrder, UpwardsStartsAtTheEnd) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  f.list->SetPlayOrder(TPlayOrder::poUpwards);
  // Upwards begins with the last entry.
  EXPECT_EQ(Step(f, 3), (Names{"c.mp3", "b.mp3", "a.mp3"}));
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  EXPECT_EQ(f.AllPlayedMessages(), 1);
  f.list->SetRepeatAll(true);
  // With repeat, the next pass starts again from the end.
  EXPECT_EQ(Step(f, 3), (Names{"c.mp3", "b.mp3", "a.mp3"}));
}

TEST(PlayOrder, RandomNeverRepeatsWithinAPassOverManySeeds) {
  TPlayListFixture f;
  Names names;
  for (int i = 0; i < 7; ++i) names.push_back("s" + std::to_string(i) + ".mp3");
  f.AddFiles(names);
  f.list->SetPlayOrder(TPlayOrder::poRandom);
  f.list->SetRepeatAll(true);
  std::set<std::string> firsts;
  // Each seed starts a fresh pass by clearing History and the current entry.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    SeedPlayListRandom(seed);
    f.list->History().Clear();
    f.list->SetCurrentEntry("");
    const Names pass = Step(f, 7);
    ASSERT_EQ(pass.size(), 7u);
    EXPECT_EQ(std::set<std::string>(pass.begin(), pass.end()).size(), 7u) << "seed " << seed;
    firsts.insert(pass.front());
    // The next pass counts the current entry as played: the six others once each.
    const Names next = Step(f, 6);
    std::set<std::string> others(next.begin(), next.end());
    EXPECT_EQ(others.size(), 6u) << "seed " << seed;
    // The pass's last song is current and counts as played, so the next six steps play the other
    // six.
    EXPECT_FALSE(others.contains(pass.back())) << "seed " << seed;
  }
  // Across 200 seeds each of the seven entries came first at least once.
  EXPECT_EQ(firsts.size(), 7u);  // every entry can come first
  EXPECT_EQ(f.AllPlayedMessages(), 0);
}

TEST(PlayOrder, RandomWithOneEntryReportsAllPlayedOnTheSecondCall) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3"});
  f.list->SetPlayOrder(TPlayOrder::poRandom);
  EXPECT_TRUE(f.list->PlayNext(false, false, false, true));
  // After the single entry played, the check finds nothing; the real call then shows the message
  // once and opens nothing.
  EXPECT_FALSE(f.list->PlayNext(false, true, false, true));
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  EXPECT_EQ(f.AllPlayedMessages(), 1);
  EXPECT_EQ(f.opened.size(), 1u);
}

TEST(PlayOrder, StopAfterPlayPlaysNothing) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3"});
  f.list->PlayEntry(0, false, false, true, true);
  f.list->SetPlayOrder(TPlayOrder::poStopAfterPlay);
  // Stop-after-play ignores even a queued entry: the call returns true but opens no further file.
  f.list->ForwardQueue().Append(f.list->Entry(1));
  EXPECT_TRUE(f.list->PlayNext(false, false, false, true));
  EXPECT_EQ(f.opened, (Names{"a.mp3"}));
}

TEST(PlayOrder, EmptyList) {
  TPlayListFixture f;
  // On an empty list the check returns false silently; the real call shows the no-songs message
  // instead of the all-played one.
  EXPECT_FALSE(f.list->PlayNext(false, true, false, true));
  EXPECT_TRUE(f.messages.Calls().empty());
  EXPECT_FALSE(f.list->PlayNext(false, false, false, true));
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow),
            (Names{"Keine Lieder in der PlayList zum Abspielen vorhanden."}));
}

TEST(PlayOrder, PreviousThenNextReturnsToTheSongThatWasLeft) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
  // Before anything plays there is no previous song.
  EXPECT_FALSE(f.list->PlayPrevious(false, true, false, true));
  Step(f, 3);  // a b c
  EXPECT_TRUE(f.list->PlayPrevious(false, true, false, true));
  f.opened.clear();
  // Each previous step plays one back: b, then a; b and c move to the forward queue, and History
  // keeps only a.
  EXPECT_TRUE(f.list->PlayPrevious(false, false, false, true));
  EXPECT_TRUE(f.list->PlayPrevious(false, false, false, true));
  EXPECT_EQ(f.opened, (Names{"b.mp3", "a.mp3"}));
  EXPECT_EQ(f.HistoryNames(), (Names{"a.mp3"}));
  EXPECT_FALSE(f.list->PlayPrevious(false, false, false, true));
  // Next takes b and c from the forward queue, then goes on downwards to d, leaving the queue
  // empty.
  EXPECT_EQ(Step(f, 3), (Names{"b.mp3", "c.mp3", "d.mp3"}));
  EXPECT_TRUE(f.list->ForwardQueue().Empty());
}

TEST(PlayOrder, PreviousPassesOverDeletedEntries) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  Step(f, 3);
  // b is deleted while c is current; previous skips it and plays a.
  f.list->Delete(1);
  f.opened.clear();
  EXPECT_TRUE(f.list->PlayPrevious(false, false, false, true));
  EXPECT_EQ(f.opened, (Names{"a.mp3"}));
}

TEST(PlayOrder, DeleteAndClearWithQueueAndHistory) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  Step(f, 3);
  f.list->PlayPrevious(false, false, false, true);
  f.list->PlayPrevious(false, false, false, true);
  // After two previous steps a plays and the forward queue holds b, then c.
  ASSERT_EQ(f.list->ForwardQueue().Count(), 2);  // b, c
  const std::string b = f.list->Entry(1);
  // Deleting b also removes it from the queue; History is untouched.
  f.list->Delete(1);
  EXPECT_EQ(f.list->ForwardQueue().Items(), (Names{f.dir.File("c.mp3")}));
  EXPECT_TRUE(f.list->History().Contains(f.dir.File("a.mp3")));
  // Clear empties the list and the queue but keeps History.
  f.list->Clear();
  EXPECT_EQ(f.list->Count(), 0);
  EXPECT_TRUE(f.list->ForwardQueue().Empty());
  EXPECT_EQ(f.HistoryNames(), (Names{"a.mp3"}));
  // Played keys still count as played in a refilled list.
  f.AddFiles({"a.mp3", "b.mp3"});
  // a is current and already in History, so the next downward step plays b.
  f.list->SetCurrentEntry(f.list->Entry(0));
  EXPECT_EQ(Step(f, 1), (Names{"b.mp3"}));
}

TEST(PlayOrder, QueuedKeysThatAreGoneAreDropped) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3", "b.mp3"});
  f.list->ForwardQueue().Append("/nicht/da.mp3");
  f.list->ForwardQueue().Append(f.list->Entry(1));
  // The check call already drops the queued key that is not in the list, leaving only b.
  EXPECT_TRUE(f.list->PlayNext(false, true, false, true));
  EXPECT_EQ(f.list->ForwardQueue().Count(), 1);
  // The queued b plays first, then a, which has not played yet.
  EXPECT_EQ(Step(f, 2), (Names{"b.mp3", "a.mp3"}));
}

TEST(PlayOrder, UnresolvableEntriesAreSkipped) {
  TPlayListFixture f;
  f.list->AddFile(f.dir.File("fehlt.mp3"));
  f.AddFiles({"a.mp3"});
  f.list->AddFile(f.dir.File("weg.mp3"));
  f.AddFiles({"b.mp3"});
  // Missing files before, between and after the real ones are skipped without ending the pass.
  EXPECT_EQ(Step(f, 2), (Names{"a.mp3", "b.mp3"}));
  // Playing a missing entry directly returns false.
  EXPECT_FALSE(f.list->PlayEntry(0, false, false, true, true));
  // Upwards and at random alike: a missing file never ends playing.
  for (TPlayOrder order : {TPlayOrder::poUpwards, TPlayOrder::poRandom}) {
    f.list->SetPlayOrder(order);
    // Over 20 seeds per order, each two-step pass must play both a and b.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      SeedPlayListRandom(seed);
      f.list->History().Clear();
      f.list->SetCurrentEntry("");
      const Names pass = Step(f, 2);
      EXPECT_EQ(std::set<std::string>(pass.begin(), pass.end()), (std::set<std::string>{"a.mp3", "b.mp3"}));
    }
  }
  f.list->SetPlayOrder(TPlayOrder::poDownwards);

  // A CD song whose medium is absent, through the database.
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  db.SetMediaProbe(std::make_unique<testsupport::TFakeMediaProbe>());
  f.list->SetMusicDatabase(&db);
  f.list->Clear();
  f.list->History().Clear();
  // The CD key comes first and has no record yet.
  f.list->AddFile(":0A1B2C3D:/Musik/lied.mp3");
  f.AddFiles({"c.mp3"});
  f.opened.clear();
  // An entry without a record reads it first, asking for the CD; the user cancels.
  f.messages.AnswerChoice(std::nullopt);
  EXPECT_EQ(Step(f, 1), (Names{"c.mp3"}));
  EXPECT_EQ(f.messages.PendingAnswers(), 0u);
  EXPECT_EQ(f.list->CurrentEntry(), f.dir.File("c.mp3"));
  f.list->SetMusicDatabase(nullptr);
}

TEST(PlayOrder, AllPlayedMessageSuppressedByHandlerOrDatabase) {
  TPlayListFixture f;
  f.AddFiles({"a.mp3"});
  int calls = 0;
  // The handler gets the list as sender and show as false; leaving it false keeps the message
  // back.
  f.list->OnAllFilesPlayed = [&](TComponent* sender, bool& show) {
    EXPECT_EQ(sender, f.list.get());
    EXPECT_FALSE(show);
    ++calls;
  };
  // a plays, then the second step finds all played and calls the handler once.
  Step(f, 2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.AllPlayedMessages(), 0);

  // A handler may ask for the message; an attached database always keeps it back.
  f.list->OnAllFilesPlayed = [](TComponent*, bool& show) { show = true; };
  Step(f, 1);
  EXPECT_EQ(f.AllPlayedMessages(), 1);
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  // With a database attached the message stays hidden, whether the handler asks for it or there is
  // no handler; the count stays at 1.
  f.list->SetMusicDatabase(&db);
  Step(f, 1);
  f.list->OnAllFilesPlayed = nullptr;
  Step(f, 1);
  EXPECT_EQ(f.AllPlayedMessages(), 1);
  f.list->SetMusicDatabase(nullptr);
}

TEST(PlayOrder, PlayingWithoutAPlayerRaises) {
  testsupport::TempDir dir;
  TScriptedMessages messages;
  TPlayList list(nullptr, messages);
  list.AddFile(dir.File("a.mp3"));
  try {
    // A list with no player throws on play even though it has an entry.
    list.PlayNext(false, false, false, true);
    FAIL() << "keine Ausnahme";
  } catch (const EPlayListException& e) {
    EXPECT_STREQ(e.what(), "Keine PlaySound-Komponente zum Abspielen vorhanden.");
  }
}

// ---- Through the player

TEST(PlayerCalls, SongAfterSongAtTheEndOfEach) {
  // Songs are 5000 ms long.
  TPlayListFixture f(5000);
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  f.list->PlayNext(false, false, false, true);
  // One song's length plus the extra time the test allows: a has ended and b has opened.
  f.runtime.Advance(5000 + 1200 + 500);
  EXPECT_EQ(f.opened, (Names{"a.mp3", "b.mp3"}));
  // Two more such spans let b and c end; c was the last, so the all-played message appears once.
  f.runtime.Advance(2 * (5000 + 1200 + 500));
  EXPECT_EQ(f.opened, (Names{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_EQ(f.AllPlayedMessages(), 1);
}

TEST(PlayerCalls, ScanStopsEachSongAfterScanTime) {
  TPlayListFixture f(60000);
  f.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
  f.list->SetScanTime(3000);
  // AutoStop stays 0 while scan is off, whatever the scan time.
  EXPECT_EQ(f.ps->AutoStop(), 0);
  f.list->SetScan(true);
  EXPECT_EQ(f.ps->AutoStop(), 3000);
  f.list->PlayNext(false, false, false, true);
  // At 2900 ms a still plays; by 3100 ms the 3000 ms scan time has passed and b has opened.
  f.runtime.Advance(2900);
  EXPECT_EQ(f.opened, (Names{"a.mp3"}));
  f.runtime.Advance(200);
  EXPECT_EQ(f.opened, (Names{"a.mp3", "b.mp3"}));
  f.runtime.Advance(3000);
  EXPECT_EQ(f.opened, (Names{"a.mp3", "b.mp3", "c.mp3"}));
  // Changing the scan time while scanning updates AutoStop at once; turning scan off sets it back
  // to 0.
  f.list->SetScanTime(5000);
  EXPECT_EQ(f.ps->AutoStop(), 5000);
  f.list->SetScan(false);
  EXPECT_EQ(f.ps->AutoStop(), 0);
}

TEST(PlayerCalls, CrossoverStartsTheNextSong) {
  TPlayListFixture f(20000, true);
  f.AddFiles({"a.mp3", "b.mp3"});
  f.list->PlayNext(false, false, false, true);
  // 10500 ms into a 20000 ms song, b has opened, a remains the crossover file, and the current
  // entry has moved to b.
  f.runtime.Advance(10500);  // the last 10 s: the crossover zone
  EXPECT_EQ(f.opened, (Names{"a.mp3", "b.mp3"}));
  EXPECT_EQ(f.ps->COFileName(), f.dir.File("a.mp3"));
  EXPECT_EQ(f.list->CurrentEntry(), f.dir.File("b.mp3"));
}

TEST(PlayerCalls, PlayCountGoesToTheDatabaseSongOfTheCurrentEntry) {
  TPlayListFixture f(60000);
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  TID3Tag tag;
  tag.Title = "Lied";
  ASSERT_GE(db.AddSong(f.File("a.mp3"), tag), 0);
  ASSERT_GE(db.AddSong(f.File("b.mp3"), tag), 0);
  f.ps->SetMusicDatabase(&db);
  f.list->SetMusicDatabase(&db);
  // The single entry is database song 1.
  f.list->AddSong(1);
  f.list->PlayNext(false, false, false, true);
  // After 31 s of play, the play count of the current entry's database song rises to 1 and the
  // other song stays at 0.
  f.runtime.Advance(31000);
  const int b = db.IndexOfFile(f.dir.File("b.mp3"));
  EXPECT_EQ(db.Songs(b).PlayCount, 1u);
  EXPECT_EQ(db.Songs(1 - b).PlayCount, 0u);
  f.list->SetMusicDatabase(nullptr);
  f.ps->SetMusicDatabase(nullptr);
}

TEST(PlayerCalls, CopyBeforePlayHandsTheCopyToThePlayer) {
  TPlayListFixture f;
  testsupport::TempDir tmp;
  // TMPDIR points at a temporary folder, so the copies land there.
  const TScopedEnv tmpdir("TMPDIR", tmp.Path());
  testsupport::WriteText(f.dir.File("a.mp3"), "AAAA");
  testsupport::WriteText(f.dir.File("b.mp3"), "BB");
  f.list->AddFile(f.dir.File("a.mp3"));
  f.list->AddFile(f.dir.File("b.mp3"));
  f.list->SetCopyMp3sBeforePlay(true);
  Step(f, 1);
  const std::string copies = tmp.File("Melvox Song-Copies");
  // The current file is the copy, which is what the player gets; the current entry keeps the
  // original key.
  EXPECT_EQ(f.list->CurrentFile(), copies + "/a.mp3");
  EXPECT_EQ(f.ps->FileName(), copies + "/a.mp3");
  EXPECT_EQ(f.list->CurrentEntry(), f.dir.File("a.mp3"));
  Step(f, 1);
  // Playing b removes a's copy, and b's copy holds its 2 bytes.
  EXPECT_FALSE(std::filesystem::exists(copies + "/a.mp3"));  // the folder holds one copy
  EXPECT_EQ(testsupport::ReadAll(copies + "/b.mp3").size(), 2u);
}

// ---- Links

TEST(PlayListLinks, MutualAndClearedOnDestruction) {
  TTestRuntime runtime;
  TScriptedMessages messages;
  auto ps = std::make_unique<TPlaySound>(nullptr, runtime, messages);
  auto db = std::make_unique<TMusicDatabase>(nullptr, runtime, messages);
  auto list = std::make_unique<TPlayList>(nullptr, messages);
  // One setter links both sides.
  list->SetPlaySound(ps.get());
  list->SetMusicDatabase(db.get());
  EXPECT_EQ(ps->PlayList(), list.get());
  // Unlinking from the player's side also clears the list's pointer, and linking from there sets
  // it again.
  ps->SetPlayList(nullptr);
  EXPECT_EQ(list->PlaySound(), nullptr);
  ps->SetPlayList(list.get());
  EXPECT_EQ(list->PlaySound(), ps.get());
  // Destroying the list clears the player's pointer to it.
  list.reset();
  EXPECT_EQ(ps->PlayList(), nullptr);

  list = std::make_unique<TPlayList>(nullptr, messages);
  list->SetPlaySound(ps.get());
  list->SetMusicDatabase(db.get());
  // Destroying the player and the database clears the list's pointers to both.
  ps.reset();
  db.reset();
  EXPECT_EQ(list->PlaySound(), nullptr);
  EXPECT_EQ(list->MusicDatabase(), nullptr);
}

}  // namespace

TEST(PlayOrder, DatabaseSongCommandsQueueSongsAndPlayTheFirst) {
  TPlayListFixture f;
  TMusicDatabase db(nullptr, f.runtime, f.messages);
  TMemorySongListView view;
  db.SetSongListView(&view);
  f.list->SetMusicDatabase(&db);
  // Attaching the database makes the list its song queue.
  EXPECT_EQ(db.SongQueue(), f.list.get());
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
    TID3Tag tag;
    tag.Artist = "Berger";
    tag.Title = name;
    db.AddSong(f.File(name), tag);
  }
  view.SetSelected(db.IndexOfFile(f.dir.File("b.mp3")), true);
  view.SetSelected(db.IndexOfFile(f.dir.File("c.mp3")), true);
  // Enqueueing one song adds it, returns 1 and plays nothing.
  EXPECT_EQ(db.EnqueueSongs(db.IndexOfFile(f.dir.File("a.mp3"))), 1);
  EXPECT_TRUE(f.opened.empty());
  // Playing the two marked songs appends b and c after the queued a and returns 2.
  EXPECT_EQ(db.PlaySongs(kSelectMarked), 2);
  ASSERT_EQ(f.list->Count(), 3);
  EXPECT_EQ(BaseNames(*f.list), (Names{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_EQ(f.opened, (Names{"b.mp3"}));  // the first of the played songs, not the queue's head
  f.list->SetMusicDatabase(nullptr);
  // Detaching clears the database's song queue.
  EXPECT_EQ(db.SongQueue(), nullptr);
  db.SetSongListView(nullptr);
}
