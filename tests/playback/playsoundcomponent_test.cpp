// The player as a component: status setters, the menu, the mutual links and
// destruction, settings, waiting.

#include <gtest/gtest.h>

#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "core/playback/playsoundsettings.h"
#include "playback/playbacktestutil.h"
#include "toolsapi/rwreg.h"

using namespace playbacktest;

namespace {

// No extra state: each test uses the fixture's player ps on the test clock directly.
class PlayerComponent : public ::testing::Test, public TPlayerFixture {};

// SetStatus acts as a request to reach a status, not a plain assignment: some values are refused,
// others run Play, Pause, Stop or Close.
TEST_F(PlayerComponent, StatusSetters) {
  int paused = 0, resumed = 0;
  ps->OnPlayingPaused = [&](TComponent*) { ++paused; };
  ps->OnPlayingResumed = [&](TComponent*) { ++resumed; };
  ps->SetFileName(File("a.mp3"));
  // Opening and seeking cannot be set from outside; after SetFileName the status stays stopped.
  ps->SetStatus(TPSStatus::psOpening);
  ps->SetStatus(TPSStatus::psSeeking);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
  ps->SetStatus(TPSStatus::psPlaying);
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
  // Two seconds of playing give a nonzero position, so the reset to 0 on stop below is visible.
  runtime.Advance(2000);
  ps->SetStatus(TPSStatus::psPaused);
  EXPECT_EQ(ps->Status(), TPSStatus::psPaused);
  ps->SetStatus(TPSStatus::psPaused);  // stays paused
  EXPECT_EQ(ps->Status(), TPSStatus::psPaused);
  // The handler fired once for both pause requests.
  EXPECT_EQ(paused, 1);
  // From paused, psPlaying goes through Play, so OnPlayingResumed is not raised.
  ps->SetStatus(TPSStatus::psPlaying);
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
  EXPECT_EQ(resumed, 0) << "Play starts, it does not resume";
  ps->SetStatus(TPSStatus::psStopped);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
  EXPECT_EQ(ps->Position(), 0u);
  // Closing clears the file name and leaves script.live at 0.
  ps->SetStatus(TPSStatus::psClosed);
  EXPECT_EQ(ps->FileName(), "");
  EXPECT_EQ(ps->Status(), TPSStatus::psClosed);
  EXPECT_EQ(script.live, 0);
}

// With AutoPlay on, setting a file name starts playing without any Play call.
TEST_F(PlayerComponent, AutoPlayStartsOnFileName) {
  ps->SetAutoPlay(true);
  ps->SetFileName(File("a.mp3"));
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
}

// The visual player gets the title once, positions from the timer and refreshes, and is told when
// the player is destroyed.
TEST_F(PlayerComponent, EventsAndVisualPlayer) {
  TFakeVis vis;
  ps->SetVisPlaySound(&vis);
  std::vector<std::string> events;
  // The handler checks that the sender is the player itself.
  ps->OnPlayingStarted = [&](TComponent* s) { events.push_back(s == ps.get() ? "started" : "?"); };
  ps->OnPlayingStopped = [&](TComponent*) { events.push_back("stopped"); };
  ps->SetFileName(File("a.mp3"));
  ps->Play();
  ps->Play();  // already playing: nothing new
  runtime.Advance(1000);
  // After 1 s on the timer the visual player holds position 1000 of the 60000 ms length.
  EXPECT_EQ(vis.lastPos, 1000u);
  EXPECT_EQ(vis.lastLen, 60000u);
  ps->Stop(false);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "stopped"}));
  // The second Play did not show the title again.
  EXPECT_EQ(vis.calls, std::vector<std::string>{"title " + File("a.mp3")});
  // At least the start and the stop refresh the visual player.
  EXPECT_GE(vis.refreshes, 2);
  // Destroying the player calls PlaySoundGone on the linked visual player.
  ps.reset();
  EXPECT_TRUE(vis.gone);
}

// The player builds one menu, returned by reference on every call; each row's caption, command,
// shortcut and image are compared with the table.
TEST_F(PlayerComponent, MenuModel) {
  TMenuExItem& menu = ps->Menu();
  EXPECT_EQ(&menu, &ps->Menu());
  EXPECT_EQ(menu.Caption(), "Player");
  // One expected menu row; separators have caption "-", command 0, no shortcut and image -1.
  struct TRow {
    const char* caption;
    int command;
    std::uint16_t shortCut;
    int image;
  };
  const std::vector<TRow> rows = {
      {"Play", 101, 116, 69}, {"Pause", 102, 117, 70}, {"Stop", 103, 118, 71}, {"-", 0, 0, -1},
      {"Vorheriges", 111, 120, 72}, {"Nächstes", 112, 121, 73}, {"-", 0, 0, -1},
      {"10 Sek zurück", 121, 0x8025, 74}, {"10 Sek vor", 122, 0x8027, 75}, {"-", 0, 0, -1},
      {"Aktuelles Lied markieren", 131, 0, 76}};
  // The count is checked with ASSERT first because the loop runs over the menu's items and indexes
  // the table with them.
  ASSERT_EQ(menu.Count(), static_cast<int>(rows.size()));
  for (int i = 0; i < menu.Count(); ++i) {
    // The row index is attached to any failure inside the loop.
    SCOPED_TRACE(i);
    EXPECT_EQ(menu.Items(i).Caption(), rows[i].caption);
    EXPECT_EQ(menu.Items(i).IsSeparator(), std::string(rows[i].caption) == "-");
    // Separators carry no command, shortcut or image, so only their caption and kind are compared.
    if (menu.Items(i).IsSeparator()) continue;
    EXPECT_EQ(menu.Items(i).Command(), rows[i].command);
    EXPECT_EQ(menu.Items(i).ShortCut(), rows[i].shortCut);
    EXPECT_EQ(menu.Items(i).ImageIndex(), rows[i].image);
  }
}

// Menu items are found by shortcut or command number and clicked, and their effects on position,
// status and the playlist are checked.
TEST_F(PlayerComponent, MenuCommands) {
  TFakePlayList playList;
  TFakeVis vis;
  ps->SetPlayList(&playList);
  ps->SetVisPlaySound(&vis);
  TMenuExItem& menu = ps->Menu();
  ps->SetFileName(File("a.mp3"));
  ASSERT_TRUE(menu.FindShortCut(116)->Click());  // F5
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying);
  runtime.Advance(5000);
  // Command 121, "10 Sek zurück" in the menu table, at position 5000 would go below 0 and lands at
  // the start instead.
  menu.FindCommand(121)->Click();
  EXPECT_EQ(ps->Position(), 0u) << "back from 5 s goes to the start";
  // 25 s more brings the position to 25000; one step back gives 15000, one step forward with 122
  // gives 25000 again.
  runtime.Advance(25000);
  menu.FindCommand(121)->Click();
  EXPECT_EQ(ps->Position(), 15000u);
  menu.FindCommand(122)->Click();
  EXPECT_EQ(ps->Position(), 25000u);
  // Next (112) and Previous (111) reach the playlist's PlayNext and PlayPrevious; the fake writes
  // their four flags as digits, and the two records differ only in the first digit, with the mode
  // switched to coAllChanges in between.
  menu.FindCommand(112)->Click();
  vis.mode = TCrossover::coAllChanges;
  menu.FindCommand(111)->Click();
  EXPECT_EQ(playList.calls, (std::vector<std::string>{"PlayNext 0011", "PlayPrevious 1011"}));
  // Pause (102) pauses, and clicking it again resumes.
  menu.FindCommand(102)->Click();
  EXPECT_EQ(ps->Status(), TPSStatus::psPaused);
  menu.FindCommand(102)->Click();
  // Under coAlways the Stop command (103) fades out, so the status stays playing until the fade is
  // over; 10250 ms passes its end.
  vis.mode = TCrossover::coAlways;
  menu.FindCommand(103)->Click();
  EXPECT_EQ(ps->Status(), TPSStatus::psPlaying) << "coAlways fades out";
  runtime.Advance(10250);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
  // The local visual player is unlinked before it goes out of scope, since the fixture's player
  // outlives it.
  ps->SetVisPlaySound(nullptr);
}

// Command 131 focuses the playlist's current entry, b, in the database's song list view.
TEST_F(PlayerComponent, MarkCurrentSongSelectsItInTheDatabase) {
  TMusicDatabase db(nullptr, runtime, messages);
  TMemorySongListView view;
  db.SetSongListView(&view);
  TID3Tag tag;
  ASSERT_GE(db.AddSong(File("a.mp3"), tag), 0);
  ASSERT_GE(db.AddSong(File("b.mp3"), tag), 0);
  TFakePlayList playList;
  playList.current = File("b.mp3");
  ps->SetPlayList(&playList);
  ps->SetMusicDatabase(&db);
  ps->Menu().FindCommand(131)->Click();
  EXPECT_EQ(view.FocusedIndex(), db.IndexOfFile(File("b.mp3")));
  // Unlinking from the player also clears the database's link back to it.
  ps->SetMusicDatabase(nullptr);
  EXPECT_EQ(db.PlaySound(), nullptr);
  // The view is detached first because it is declared after the database and so is destroyed
  // before it.
  db.SetSongListView(nullptr);
}

// Each link set on the player is recorded on the peer too, and whichever side is destroyed first
// clears the other side's reference.
TEST_F(PlayerComponent, LinksAreMutualAndClearedOnDestruction) {
  auto db = std::make_unique<TMusicDatabase>(nullptr, runtime, messages);
  auto playList = std::make_unique<TFakePlayList>();
  // Two more fake playlists stand in as the remote control and DSP drawing peers; their playSound
  // field shows the link back.
  TFakePlayList remote, dsp;
  ps->SetMusicDatabase(db.get());
  ps->SetPlayList(playList.get());
  ps->SetRemoteControl(&remote);
  ps->SetDSPDraw(&dsp);
  EXPECT_EQ(db->PlaySound(), ps.get());
  EXPECT_EQ(playList->playSound, ps.get());
  EXPECT_EQ(remote.playSound, ps.get());
  // A peer that goes first leaves no dangling reference behind.
  playList.reset();
  // Destroying the playlist cleared the player's reference to it.
  EXPECT_EQ(ps->PlayList(), nullptr);
  db.reset();
  EXPECT_EQ(ps->MusicDatabase(), nullptr);
  // Destroying the player clears the back-references held by the peers that still live.
  ps.reset();
  EXPECT_EQ(remote.playSound, nullptr);
  EXPECT_EQ(dsp.playSound, nullptr);
}

// WaitWhilePlaying returns at once when nothing plays and otherwise keeps going until the player
// has stopped.
TEST_F(PlayerComponent, WaitWhilePlayingReturnsWhenStopped) {
  ps->WaitWhilePlaying(false);  // closed: at once
  ps->SetFileName(File("a.mp3"));
  ps->Play();
  // The stop is posted, so it can only run while WaitWhilePlaying processes messages; the wait
  // returns once it has run.
  runtime.Post([this] { ps->Stop(false); });
  ps->WaitWhilePlaying(true);
  EXPECT_EQ(ps->Status(), TPSStatus::psStopped);
}

// A crossover file opens in a second engine that plays and fades out over the crossover time.
TEST_F(PlayerComponent, COFileNameStartsAFadingCrossoverFile) {
  ps->SetFileName(File("a.mp3"));
  ps->Play();
  ps->SetCOFileName(File("b.mp3"));
  auto* co = dynamic_cast<TClockEngine*>(ps->CrossoverBackend());
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(ps->COFileName(), File("b.mp3"));
  EXPECT_EQ(co->GetStatus(), TPSStatus::psPlaying);
  // 5 s into the fade the volume is at 50, half of full.
  runtime.Advance(5000);
  EXPECT_EQ(co->Volume(), 50);
  ps->SetCOFileName("");
  EXPECT_EQ(ps->CrossoverBackend(), nullptr);
  EXPECT_EQ(ps->COFileName(), "");
  // 1000 ms is below the crossover minimum, so the same file name opens nothing.
  ps->SetFMODCrossoverTime(1000);
  ps->SetCOFileName(File("b.mp3"));
  EXPECT_EQ(ps->CrossoverBackend(), nullptr) << "crossovers need 3 s";
}

// ---- Settings

class PlayerSettings : public PlayerComponent {
protected:
  // Each settings test uses a configuration file in the fixture's temporary directory.
  std::string Key() { return dir.File("settings.conf"); }
};

// Every option written from one player is read back into a fresh player; a few are also read
// straight from the file.
TEST_F(PlayerSettings, WrittenValuesReadBack) {
  TFakeVis vis;
  // The crossover mode lives on the visual player, so it is written only when one is linked;
  // coAlways is stored as 3.
  vis.mode = TCrossover::coAlways;
  ps->SetVisPlaySound(&vis);
  ps->SetUseFMOD(false);
  ps->SetUseWinAmp(false);
  ps->SetAutoPlay(true);
  ps->SetTimerInterval(100);
  ps->SetFMODCrossoverTime(5000);
  ps->SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_ALSA);
  ps->SetFMODMixRate(48000);
  ps->SetFMODSoftChannels(16);
  ps->SetFMODBufferSize(200);
  ps->SetReplayGain(TReplayGainMode::rgAlbum);
  ps->SetWinAmpClassName("Klasse");
  ps->SetWinAmpFile("/usr/bin/mpv");
  ps->SetOndixBufferCount(8);
  ps->SetOndixBufferSize(65536);
  {
    TRWReg reg("Test", Key());
    WritePlaySoundOptions(reg, *ps);
  }
  TRWReg reg("Test", Key());
  EXPECT_FALSE(reg.R2("UseFMOD", true));
  // MCI was left on, so true is stored.
  EXPECT_TRUE(reg.R2("UseMCI", false));
  EXPECT_FALSE(reg.R2("UseWinamp", true));
  EXPECT_EQ(reg.R2("WinAmpFileName", ""), "/usr/bin/mpv");
  EXPECT_EQ(reg.R2("Crossover", 0), 3);
  // A second player with its own visual player takes the options; the crossover mode has to arrive
  // on that visual player.
  TPlaySound other(nullptr, runtime, messages);
  TFakeVis otherVis;
  other.SetVisPlaySound(&otherVis);
  ReadPlaySoundOptions(reg, other);
  EXPECT_FALSE(other.UseFMOD());
  EXPECT_TRUE(other.UseMCI());
  EXPECT_TRUE(other.UseOndix());
  EXPECT_FALSE(other.UseWinAmp());
  EXPECT_TRUE(other.AutoPlay());
  EXPECT_EQ(other.TimerInterval(), 100u);
  EXPECT_EQ(other.FMODCrossoverTime(), 5000);
  EXPECT_EQ(other.FMODSoundOutputTypes(), TFSoundOutputTypes::FSOUND_OUTPUT_ALSA);
  EXPECT_EQ(other.FMODMixRate(), 48000);
  EXPECT_EQ(other.FMODSoftChannels(), 16);
  EXPECT_EQ(other.FMODBufferSize(), 200);
  EXPECT_EQ(other.ReplayGain(), TReplayGainMode::rgAlbum);
  EXPECT_EQ(other.WinAmpClassName(), "Klasse");
  EXPECT_EQ(other.WinAmpFile(), "/usr/bin/mpv");
  EXPECT_EQ(other.OndixBufferCount(), 8);
  EXPECT_EQ(other.OndixBufferSize(), 65536);
  EXPECT_EQ(otherVis.mode, TCrossover::coAlways);
  // Both visual players are unlinked before they go out of scope while the players remain.
  other.SetVisPlaySound(nullptr);
  ps->SetVisPlaySound(nullptr);
}

// Only a few values are present and some are out of range; each property keeps its default when
// its value is missing or refused.
TEST_F(PlayerSettings, MissingAndBadValuesLeaveProperties) {
  TRWReg reg("Test", Key());
  reg.W("UseMCI", false);
  // An interval of 0 is refused and the default 250 stays.
  reg.W("PSTimerInterval", std::int32_t{0});
  // Output type 9 is refused and DSOUND stays.
  reg.W("FMODSoundOutput", std::int32_t{9});
  reg.W("Crossover", std::int32_t{2});  // no visual player: not read
  ReadPlaySoundOptions(reg, *ps);
  EXPECT_TRUE(ps->UseFMOD());
  EXPECT_FALSE(ps->UseMCI());  // index 1 of the engine setter
  EXPECT_TRUE(ps->UseOndix());
  EXPECT_EQ(ps->TimerInterval(), 250u);
  EXPECT_EQ(ps->FMODSoundOutputTypes(), TFSoundOutputTypes::FSOUND_OUTPUT_DSOUND);
  // Values absent from the file keep their defaults.
  EXPECT_EQ(ps->FMODMixRate(), 44100);
  EXPECT_EQ(ps->WinAmpClassName(), "WinAmp v1.x");
  EXPECT_EQ(ps->WinAmpFile(), "mpv");
  EXPECT_EQ(ps->OndixBufferSize(), 32768);
  // Without a visual player nothing is written under Crossover.
  TRWReg out("Out", dir.File("out.conf"));
  WritePlaySoundOptions(out, *ps);
  EXPECT_FALSE(out.ValueExists("Crossover"));
}

// The database's own option reader and writer include the options of the player linked to it.
TEST_F(PlayerSettings, TheDatabaseSettingsCarryTheAttachedPlayersValues) {
  {
    TMusicDatabase db(nullptr, runtime, messages);
    ps->SetMusicDatabase(&db);
    ps->SetUseMCI(false);
    ps->SetOndixBufferCount(6);
    TRWReg reg("Test", Key());
    // Writing from the database stores the player's current UseMCI and OndixBufferCount.
    db.WriteOptionsToReg(reg);
    EXPECT_FALSE(reg.R2("UseMCI", true));
    EXPECT_EQ(reg.R2("OndixBufferCount", 0), 6);
    // Changing the player and then reading from the same file restores the stored values.
    ps->SetUseMCI(true);
    ps->SetOndixBufferCount(4);
    db.ReadOptionsFromReg(reg);
    EXPECT_FALSE(ps->UseMCI());
    EXPECT_EQ(ps->OndixBufferCount(), 6);
  }
  // The database is gone: the player forgot it and can be set up again.
  EXPECT_EQ(ps->MusicDatabase(), nullptr);
  // A second database attached after the first was destroyed links as usual.
  TMusicDatabase second(nullptr, runtime, messages);
  ps->SetMusicDatabase(&second);
  // Destroying the player clears the second database's link, so its writer leaves out the player's
  // options.
  ps.reset();
  TRWReg reg("Test", dir.File("after.conf"));
  second.WriteOptionsToReg(reg);  // the freed player is no longer asked
  EXPECT_FALSE(reg.ValueExists("UseMCI"));
}

}  // namespace
