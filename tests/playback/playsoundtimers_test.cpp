// Timed rules of the player on the test clock: the end of a song, the
// crossover zone and CrossoverTo with fades, fading stops, the play count,
// auto-stop.

#include <gtest/gtest.h>

#include "core/database/musicdatabase.h"
#include "core/playback/fmodplaysound.h"
#include "playback/playbacktestutil.h"

using namespace playbacktest;

namespace {

// Each test plays files on clock engines and counts end-of-song, crossover and stop events; the
// fake playlist supplies the next files.
class PlayerTimers : public ::testing::Test, public TPlayerFixture {
protected:
  void SetUp() override {
    ps->SetPlayList(&playList);
    ps->OnReachedEndOfSong = [this](TComponent*) { ++ends; };
    ps->OnCrossover = [this](TComponent*) { ++crossovers; };
    ps->OnPlayingStopped = [this](TComponent*) { ++stops; };
  }
  // The playlist is unlinked here because it is a member of this class and is destroyed before the
  // fixture's player.
  void TearDown() override { ps->SetPlayList(nullptr); }

  // Opens and plays `name` (length `ms`) at the current time.
  void Start(const std::string& name, std::uint32_t ms) {
    // The length goes into the script before the file is opened, so the engine opened for it plays
    // that long.
    script.lengths[name] = ms;
    // The playlist's current entry is kept equal to the file being played.
    playList.current = File(name);
    ps->SetFileName(File(name));
    ps->Play();
  }
  // Both return null when there is no engine or it is not a clock engine.
  TClockEngine* Engine() { return dynamic_cast<TClockEngine*>(ps->Backend()); }
  TClockEngine* CoEngine() { return dynamic_cast<TClockEngine*>(ps->CrossoverBackend()); }

  TFakePlayList playList;
  int ends = 0, crossovers = 0, stops = 0;
};

// The song's end comes from the engine's status: the end-of-song action (and
// the playlist's Next) follows the last sample once, within 300 ms, whatever
// length the engine reports.
struct TEndCase {
  // Case label, used as the suffix of the test's name.
  const char* name;
  std::uint32_t plays;    // ms the engine plays
  std::uint32_t reports;  // ms it reports as its length
};

class SongEnd : public PlayerTimers, public ::testing::WithParamInterface<TEndCase> {};

// For each case the clock runs in 10 ms steps until 5 s past the real end; exactly one end event
// is expected, between the real length and 300 ms after it.
TEST_P(SongEnd, FollowsTheLastSampleOnceWithinThreeHundredMs) {
  ps->SetFMODCrossoverTime(0);  // no crossover zone in the way
  // The engine may report a length other than what it plays, e.g. 51600 or 69000 for a 60000 ms
  // song, or 0 for none.
  script.reportedLengths["a.mp3"] = GetParam().reports;
  const std::uint64_t start = runtime.TickCount();
  Start("a.mp3", GetParam().plays);
  playList.queue = {File("b.mp3")};
  std::uint64_t endedAt = 0;
  // This handler replaces the fixture's one and keeps the time of the first end only; a second
  // call would show up as ends == 2.
  ps->OnReachedEndOfSong = [&](TComponent*) {
    ++ends;
    if (endedAt == 0) endedAt = runtime.TickCount() - start;
    EXPECT_TRUE(playList.calls.empty()) << "the event comes before the playlist's Next";
  };
  while (runtime.TickCount() - start < GetParam().plays + 5000) runtime.Advance(10);
  EXPECT_EQ(ends, 1);
  EXPECT_GE(endedAt, GetParam().plays) << "never while the song still plays";
  EXPECT_LE(endedAt, GetParam().plays + 300u);
  EXPECT_EQ(playList.calls, std::vector<std::string>{"Next"});
  // After the end the playlist's Next opened b, which is playing.
  EXPECT_EQ(ps->FileName(), File("b.mp3"));
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
}

// Each case's name becomes the name of its test instance.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SongEnd,
    ::testing::Values(TEndCase{"exact", 60000, 60000}, TEndCase{"estimateTooShort", 60000, 51600},
                      TEndCase{"estimateTooLong", 60000, 69000}, TEndCase{"underOneSecond", 800, 800},
                      TEndCase{"underOneSecondEstimatedLong", 300, 2500}, TEndCase{"noLength", 4000, 0}),
    [](const ::testing::TestParamInfo<TEndCase>& info) { return std::string(info.param.name); });

// Pauses, plain stops and a fading stop that outlasts the song all pass without an end event or
// playlist call.
TEST_F(PlayerTimers, StopPauseAndFadingStopAreNoEndOfSong) {
  ps->SetFMODCrossoverTime(4000);
  Start("a.mp3", 3000);
  runtime.Advance(1000);
  ps->Pause();
  runtime.Advance(10000);
  ps->Pause();  // resumes
  runtime.Advance(1000);
  // The stop comes at position 2000, before the 3 s end, though 13 s of clock have passed.
  ps->Stop(false);
  runtime.Advance(10000);
  ps->Play();
  ps->Stop(true);  // fades out for 4 s; the song's end inside the fade is no end either
  runtime.Advance(10000);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(playList.calls.empty());
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
}

// An end without a next file leaves the player idle, with no further end or position events until
// it is played again.
TEST_F(PlayerTimers, WithoutANextSongThePlayerRests) {
  ps->SetFMODCrossoverTime(0);
  Start("a.mp3", 2000);  // the fake playlist's queue is empty: Next plays nothing
  int ticks = 0;
  ps->OnPlaying = [&](TComponent*, std::uint32_t) { ++ticks; };
  // 2300 ms is within 300 ms after the 2000 ms end.
  runtime.Advance(2300);
  EXPECT_EQ(ends, 1);
  const int atEnd = ticks;
  runtime.Advance(10000);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ticks, atEnd) << "no position events for a song that has ended";
  // Play starts the same song over from the beginning.
  ps->Play();  // the same song again, ending again
  runtime.Advance(2300);
  EXPECT_EQ(ends, 2);
}

// With the default 10 s crossover time a 60 s song enters the zone at 50 s; at the next 250 ms
// tick NextCrossover moves to b while a fades out in the crossover engine.
TEST_F(PlayerTimers, CrossoverZoneCrossesIntoNextSongWithFades) {
  Start("a.mp3", 60000);
  playList.queue = {File("b.mp3")};
  runtime.Advance(50000);
  EXPECT_EQ(crossovers, 0);
  runtime.Advance(250);  // 50250: past length - FMODCrossoverTime
  EXPECT_EQ(crossovers, 1);
  ASSERT_TRUE(playList.crossoverResult);
  EXPECT_EQ(ps->FileName(), File("b.mp3"));
  // During the crossover COFileName holds the old song and FileName the new one.
  EXPECT_EQ(ps->COFileName(), File("a.mp3"));
  ASSERT_NE(CoEngine(), nullptr);
  EXPECT_EQ(CoEngine()->FileName(), File("a.mp3"));
  EXPECT_EQ(Engine()->FileName(), File("b.mp3"));
  EXPECT_EQ(Engine()->GetStatus(), TPSStatus::psPlaying);
  EXPECT_EQ(CoEngine()->GetStatus(), TPSStatus::psPlaying);

  runtime.Advance(5000);  // half-way through the 10 s fades
  // The old song fades out while the new one fades in, both at 50 halfway.
  EXPECT_EQ(CoEngine()->Volume(), 50);
  EXPECT_EQ(Engine()->Volume(), 50);
  runtime.Advance(5000);  // at the end tick itself the volume stays
  ASSERT_NE(CoEngine(), nullptr);
  runtime.Advance(250);  // past the end: the old engine goes
  // Once the fade is over the crossover engine is gone and the new song plays at full volume.
  EXPECT_EQ(CoEngine(), nullptr);
  EXPECT_EQ(ps->COFileName(), "");
  EXPECT_EQ(Engine()->Volume(), 100);
  EXPECT_EQ(ends, 0) << "the old song's end zone is not watched";
  EXPECT_EQ(crossovers, 1);
}

// 8 s is shorter than the 10 s crossover time, so the song just ends.
TEST_F(PlayerTimers, SongShorterThanCrossoverTimeNeverCrossesOver) {
  Start("a.mp3", 8000);
  playList.queue = {File("b.mp3")};
  runtime.Advance(7990);
  EXPECT_EQ(ends, 0);
  // Advancing kEndWatchMs plus 10 ms from 7990 carries the clock past the 8000 ms end.
  runtime.Advance(kEndWatchMs + 10);
  EXPECT_EQ(ends, 1);
  runtime.Advance(5000);
  // No crossover comes afterwards either, although b is queued.
  EXPECT_EQ(crossovers, 0);
}

// With the visual player's mode set to coNone a 20 s song only ends, and CrossoverTo is refused.
TEST_F(PlayerTimers, CrossoverModeNoneOnlyEndsSongs) {
  TFakeVis vis;
  vis.mode = TCrossover::coNone;
  ps->SetVisPlaySound(&vis);
  Start("a.mp3", 20000);
  playList.queue = {File("b.mp3")};
  runtime.Advance(21500);
  EXPECT_EQ(crossovers, 0);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(ps->CrossoverTo(File("c.mp3")));
  ps->SetVisPlaySound(nullptr);
}

// 2999 is one below the 3 s minimum: the zone still raises OnCrossover, but CrossoverTo refuses,
// and a fading stop stops at once.
TEST_F(PlayerTimers, ShortCrossoverTimeDisablesCrossoversAndFadingStops) {
  ps->SetFMODCrossoverTime(2999);
  Start("a.mp3", 20000);
  playList.queue = {File("b.mp3")};
  // The zone begins at 20000 - 2999 = 17001 ms and is first seen at the 17250 tick.
  runtime.Advance(17250);  // the zone is reached, but CrossoverTo refuses
  EXPECT_EQ(crossovers, 1);
  EXPECT_FALSE(playList.crossoverResult);
  EXPECT_EQ(ps->FileName(), File("a.mp3"));
  EXPECT_EQ(ps->CrossoverBackend(), nullptr);
  ps->Stop(true);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped) << "no fade: stopped at once";
  EXPECT_EQ(stops, 1);
}

// A fading stop keeps the status playing until the 4 s fade ends, and a second fading stop does
// not start it over.
TEST_F(PlayerTimers, FadingStopEndsWhenFadeOutIsOver) {
  ps->SetFMODCrossoverTime(4000);
  Start("a.mp3", 60000);
  runtime.Advance(1000);
  ps->Stop(true);
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
  EXPECT_EQ(stops, 0);
  runtime.Advance(2000);
  // Two seconds into the 4 s fade the volume is half.
  EXPECT_EQ(Engine()->Volume(), 50);
  ps->Stop(true);  // a second fading stop does not restart the fade
  // The fade began at 1000 and ends at 5000; the clock now stands at 5250, past it.
  runtime.Advance(2250);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
  EXPECT_EQ(stops, 1);
  runtime.Advance(10000);
  EXPECT_EQ(stops, 1) << "the main timer stopped";
}

// Play during a fade ends the fade and returns to full volume, so the song keeps playing.
TEST_F(PlayerTimers, PlayDuringFadingStopRestoresFullVolume) {
  ps->SetFMODCrossoverTime(4000);
  Start("a.mp3", 60000);
  ps->Stop(true);
  runtime.Advance(2000);
  ps->Play();
  EXPECT_EQ(Engine()->Volume(), 100);
  runtime.Advance(5000);
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
  EXPECT_EQ(stops, 0);
}

// CrossoverTo needs an engine that can fade, so it returns false and the song is not changed.
TEST_F(PlayerTimers, CrossoverToFailsWithoutFadingEngine) {
  script.fmodFades = false;  // the engine cannot fade (not an FMOD engine)
  Start("a.mp3", 60000);
  EXPECT_FALSE(ps->CrossoverTo(File("b.mp3")));
  EXPECT_EQ(ps->FileName(), File("a.mp3"));
}

// When no engine can open the crossover file the exception reaches the caller and the old song
// plays on untouched.
TEST_F(PlayerTimers, CrossoverToUnplayableFileKeepsOldSong) {
  Start("a.mp3", 60000);
  // The FMOD engine throws on open.
  script.failOpen[TEngineKind::ekFMOD] = [] { throw EFMODException("kaputt"); };
  // The other engines are switched off so none can open b instead.
  ps->SetUseOndix(false);
  ps->SetUseMCI(false);
  ps->SetUseWinAmp(false);
  EXPECT_THROW(ps->CrossoverTo(File("b.mp3")), EFMODException);  // no engine opened it
  EXPECT_EQ(ps->FileName(), File("a.mp3"));
  ASSERT_NE(Engine(), nullptr);
  EXPECT_EQ(Engine()->FileName(), File("a.mp3"));
  EXPECT_EQ(ps->CrossoverBackend(), nullptr);
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
}

// AutoStop 20000 acts 20 s into each song: the song ends, the player stops and the playlist moves
// to the next file.
TEST_F(PlayerTimers, AutoStopStopsAndGoesToNextSong) {
  ps->SetFMODCrossoverTime(0);
  Start("a.mp3", 60000);
  playList.queue = {File("b.mp3"), File("c.mp3")};
  runtime.Advance(5000);
  ps->SetAutoStop(20000);  // 15 s from the current position
  // 5000 + 14999 leaves it 1 ms short.
  runtime.Advance(14999);
  EXPECT_EQ(ends, 0);
  runtime.Advance(1);
  EXPECT_EQ(ends, 1);
  // Auto-stop counts as both an end and a stop, then Next opens b.
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(ps->FileName(), File("b.mp3"));
  // Play re-arms the timer for the whole AutoStop time.
  runtime.Advance(19999);
  EXPECT_EQ(ends, 1);
  runtime.Advance(1);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(ps->FileName(), File("c.mp3"));
}

// A value below position plus one second acts immediately: 5999 < 5000 + 1000.
TEST_F(PlayerTimers, AutoStopBelowPositionPlusOneSecondActsAtOnce) {
  ps->SetFMODCrossoverTime(0);
  Start("a.mp3", 60000);
  runtime.Advance(5000);
  ps->SetAutoStop(5999);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
  // 0 switches auto-stop off; the song then plays 50 s with no further stop.
  ps->SetAutoStop(0);
  ps->Play();
  runtime.Advance(50000);
  EXPECT_EQ(stops, 1) << "auto-stop off";
}

// With nothing open, auto-stop ends nothing and leaves the playlist alone.
TEST_F(PlayerTimers, AutoStopDoesNothingWhenNotPlaying) {
  ps->SetAutoStop(500);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(playList.calls.empty());
}

// With a 500 ms timer OnPlaying reports the position at each tick; no ticks come while paused, and
// a new interval takes effect on resuming.
TEST_F(PlayerTimers, PositionEventsEachTick) {
  std::vector<std::uint32_t> positions;
  ps->OnPlaying = [&](TComponent*, std::uint32_t pos) { positions.push_back(pos); };
  ps->SetTimerInterval(500);
  Start("a.mp3", 60000);
  runtime.Advance(2000);
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{500, 1000, 1500, 2000}));
  ps->Pause();
  runtime.Advance(2000);
  EXPECT_EQ(positions.size(), 4u) << "no ticks while paused";
  // Changed while paused at 2000: the two seconds after resuming give ticks at 3000 and 4000.
  ps->SetTimerInterval(1000);
  ps->Pause();
  runtime.Advance(2000);
  EXPECT_EQ(positions.back(), 4000u);
  EXPECT_EQ(positions.size(), 6u);
}

// ---- Play count

class PlayCount : public PlayerTimers {
protected:
  // Two songs go into a database whose modified flag is then cleared, so a count is the only
  // change a test can see.
  void SetUp() override {
    PlayerTimers::SetUp();
    db = std::make_unique<TMusicDatabase>(nullptr, runtime, messages);
    TID3Tag tag;
    tag.Title = "A";
    ASSERT_GE(db->AddSong(File("a.mp3"), tag), 0);
    tag.Title = "B";
    ASSERT_GE(db->AddSong(File("b.mp3"), tag), 0);
    db->SetModified(false);
    ps->SetMusicDatabase(db.get());
  }
  void TearDown() override {
    // The player goes before the database.
    ps.reset();
    db.reset();
  }
  // PlayCount of the song's database entry.
  std::uint32_t Count(const std::string& name) {
    return db->Songs(db->IndexOfFile(File(name))).PlayCount;
  }
  std::unique_ptr<TMusicDatabase> db;
};

// The count is made once, at exactly 30 s of playing, and marks the database modified.
TEST_F(PlayCount, CountedAfterThirtySecondsOfPlaying) {
  ps->SetFMODCrossoverTime(0);
  Start("a.mp3", 120000);
  runtime.Advance(29999);
  EXPECT_EQ(Count("a.mp3"), 0u);
  EXPECT_FALSE(db->Modified());
  runtime.Advance(1);
  EXPECT_EQ(Count("a.mp3"), 1u);
  EXPECT_TRUE(db->Modified());
  runtime.Advance(60000);
  EXPECT_EQ(Count("a.mp3"), 1u);
}

// Time before a pause does not add up: after 20 s and a pause, a full 30 s are needed again after
// resuming.
TEST_F(PlayCount, PauseRestartsTheThirtySeconds) {
  Start("a.mp3", 120000);
  runtime.Advance(20000);
  ps->Pause();
  runtime.Advance(60000);
  ps->Pause();
  runtime.Advance(29999);
  EXPECT_EQ(Count("a.mp3"), 0u);
  runtime.Advance(1);
  EXPECT_EQ(Count("a.mp3"), 1u);
}

// Reopening the same file after it was counted does not count it again; another file between two
// plays does.
TEST_F(PlayCount, SameFileNameAgainIsNotCountedTwice) {
  Start("a.mp3", 120000);
  runtime.Advance(30000);
  ASSERT_EQ(Count("a.mp3"), 1u);
  ps->SetFileName(File("a.mp3"));
  ps->Play();
  runtime.Advance(60000);
  EXPECT_EQ(Count("a.mp3"), 1u);
  // Another song in between makes it count again.
  Start("b.mp3", 120000);
  // b is replaced before 30 s, so only a's second play counts.
  Start("a.mp3", 120000);
  runtime.Advance(30000);
  EXPECT_EQ(Count("a.mp3"), 2u);
  EXPECT_EQ(Count("b.mp3"), 0u);
}

// a reaches 30 s before its zone at 30250 (40000 minus the 10 s crossover time); b, reached by
// crossover, is counted after its own 30 s.
TEST_F(PlayCount, SongReachedByCrossoverIsCounted) {
  Start("a.mp3", 40000);
  playList.queue = {File("b.mp3")};
  runtime.Advance(30250);  // a counted at 30000; crossover zone at 30250
  ASSERT_EQ(Count("a.mp3"), 1u);
  ASSERT_TRUE(playList.crossoverResult);
  ASSERT_EQ(playList.current, File("b.mp3"));
  runtime.Advance(30000);
  EXPECT_EQ(Count("b.mp3"), 1u);
}

// Time played before a stop does not count, neither while stopped nor after closing.
TEST_F(PlayCount, StoppedSongIsNotCounted) {
  Start("a.mp3", 120000);
  runtime.Advance(10000);
  ps->Stop(false);
  runtime.Advance(60000);
  ps->SetFileName("");  // closes; a timer left running would count
  runtime.Advance(60000);
  EXPECT_EQ(Count("a.mp3"), 0u);
}

// Without a playlist nothing is counted, though a database is linked.
TEST_F(PlayCount, NeedsDatabaseAndPlayList) {
  ps->SetPlayList(nullptr);
  Start("a.mp3", 120000);
  runtime.Advance(31000);
  EXPECT_EQ(Count("a.mp3"), 0u);
}

}  // namespace
