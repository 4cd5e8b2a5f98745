// The player protocol in one process on the test clock: a manager's player
// (PlayExtern) drives a player program's player through its endpoint, every
// command reaching the player's fields and engines, the events coming back.

#include <gtest/gtest.h>

#include <optional>
#include <filesystem>
#include <memory>
#include <string>

#include "core/database/musicdatabase.h"
#include "core/playback/enginefades.h"
#include "core/playback/externplayer.h"
#include "core/playback/playerendpoint.h"
#include "core/playback/playerprotocol.h"
#include "playback/playbacktestutil.h"
#include "platform/winmsg/winmsg.h"
#include "support/scopedenv.h"

namespace {

using namespace playbacktest;

// Two players share one process here: the fixture's ps is the player program's side, reached only
// through endpoint, while manager is a second TPlaySound that sends its commands to that endpoint;
// the tests read the results straight off ps.
class PlayerProtocol : public ::testing::Test, public TPlayerFixture {
protected:
  void SetUp() override {
    // The permissions are replaced with owner read, write and execute only, the mode the XDG base
    // directory rules ask of a runtime directory, before the variable below points at it.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    // The scoped variables are held in optionals so they can be set here, once the fixture's
    // temporary directory exists.
    runtimeDir.emplace("XDG_RUNTIME_DIR", dir.Path().string());
    // Nothing may be started: the endpoint below is the player.
    playerProgram.emplace(kPlayerProgramVariable, dir.File("kein-player"));
    // The endpoint serves the fixture's player ps and is marked ready before the manager is built,
    // so the manager's first forwarded command finds it.
    endpoint = std::make_unique<TPlayerEndpoint>(*ps);
    endpoint->SetReady();
    // The manager has no owner and shares the fixture's runtime and message script; it opens no
    // engine of its own, so every playing command has to travel to ps.
    manager = std::make_unique<TPlaySound>(nullptr, runtime, messages);
    manager->SetVisPlaySound(&vis);
    manager->SetPlayList(&list);
    // Each manager event gets one handler that appends a short name, so a test can compare the
    // whole sequence of events in order.
    for (auto* event : {&manager->OnPlayingStarted, &manager->OnPlayingStopped, &manager->OnPlayingPaused,
                        &manager->OnPlayingResumed, &manager->OnReachedEndOfSong, &manager->OnCrossover}) {
      // The chained conditional maps the event's address to its name; OnCrossover is the only
      // event left over, so it takes the last branch.
      const std::string name = event == &manager->OnPlayingStarted   ? "started"
                               : event == &manager->OnPlayingStopped ? "stopped"
                               : event == &manager->OnPlayingPaused  ? "paused"
                               : event == &manager->OnPlayingResumed ? "resumed"
                               : event == &manager->OnReachedEndOfSong ? "end"
                                                                       : "crossover";
      // The name is captured by value because the loop's local string ends with each pass.
      event->Add([this, name](TComponent*) { events.push_back(name); });
    }
    // Only the latest position is kept; the tests compare it with the clock.
    manager->OnPlaying.Add([this](TComponent*, std::uint32_t pos) { lastPlaying = pos; });
  }
  void TearDown() override {
    // Both pointers are released here, manager first while its endpoint still exists; without this
    // the scoped environment variables, declared between them, would be destroyed before the
    // endpoint.
    manager.reset();
    endpoint.reset();
  }

  // Links given to the manager only; the tests check what the manager passes on to them.
  TFakeVis vis;
  TFakePlayList list;
  std::unique_ptr<TPlayerEndpoint> endpoint;
  std::optional<TScopedEnv> runtimeDir, playerProgram;
  std::unique_ptr<TPlaySound> manager;
  // Names appended by the handlers above, in the order the manager raised them.
  std::vector<std::string> events;
  std::uint32_t lastPlaying = 0;
};

// Settings made on the manager arrive in ps although PlayExtern is never turned on in this test.
TEST_F(PlayerProtocol, SettingsReachARunningPlayerAlsoWithoutPlayExtern) {
  manager->SetFMODMixRate(48000);  // connects: feedback window, then every setting
  // After connecting, the endpoint and the manager's extern player report the same feedback
  // window.
  EXPECT_EQ(endpoint->FeedbackWnd(), manager->ExternPlayer().FeedbackWnd());
  EXPECT_EQ(ps->FMODMixRate(), 48000);
  manager->SetUseFMOD(false);
  manager->SetUseMCI(false);
  manager->SetUseOndix(false);
  manager->SetUseWinAmp(false);
  // With all four engines switched off one by one, each switch has reached ps.
  EXPECT_FALSE(ps->UseFMOD() || ps->UseMCI() || ps->UseOndix() || ps->UseWinAmp());
  // Turning one engine back on sets only that one; MCI stays off.
  manager->SetUseOndix(true);
  EXPECT_TRUE(ps->UseOndix());
  EXPECT_FALSE(ps->UseMCI());
  manager->SetFMODCrossoverTime(4000);
  manager->SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_ALSA);
  manager->SetFMODSoftChannels(16);
  manager->SetFMODBufferSize(200);
  manager->SetOndixBufferCount(6);
  manager->SetOndixBufferSize(65536);
  manager->SetWinAmpClassName("Klasse");
  manager->SetWinAmpFile("spieler");
  EXPECT_EQ(ps->FMODCrossoverTime(), 4000);
  EXPECT_EQ(ps->FMODSoundOutputTypes(), TFSoundOutputTypes::FSOUND_OUTPUT_ALSA);
  EXPECT_EQ(ps->FMODSoftChannels(), 16);
  EXPECT_EQ(ps->FMODBufferSize(), 200);
  EXPECT_EQ(ps->OndixBufferCount(), 6);
  EXPECT_EQ(ps->OndixBufferSize(), 65536);
  EXPECT_EQ(ps->WinAmpClassName(), "Klasse");
  EXPECT_EQ(ps->WinAmpFile(), "spieler");
  // An output number outside the table is not taken.
  std::int64_t r = 0;
  // A raw protocol message is built by hand to send a value no typed setter would produce: wParam
  // names the setting, lParam carries 99.
  TWinMessage m;
  m.msg = WM_USER;
  m.wParam = pmOutputType;
  m.lParam = 99;
  // The send itself succeeds within the 1000 ms timeout, so the unchanged output type below comes
  // from the endpoint refusing the value, not from a lost message.
  ASSERT_TRUE(SendMessageTimeout(endpoint->Handle(), m, 1000, &r));
  EXPECT_EQ(ps->FMODSoundOutputTypes(), TFSoundOutputTypes::FSOUND_OUTPUT_ALSA);
  // The player's own setters forward nowhere: it has a manager.
  ps->SetFMODMixRate(22050);
  EXPECT_EQ(manager->FMODMixRate(), 48000);
}

// Each playing command on the manager is mirrored in ps's status, and the manager's events come
// back in the order of the commands.
TEST_F(PlayerProtocol, PlayingCommandsAndTheirEventsInOrder) {
  const std::string a = File("a.mp3");
  manager->SetPlayExtern(true);
  manager->SetFileName(a);
  // PlayExtern was set before SetFileName, so opening the file went to ps instead of to an engine
  // in the manager.
  ASSERT_TRUE(manager->PlayExtern());
  EXPECT_EQ(ps->FileName(), a);
  ASSERT_NE(ps->Backend(), nullptr);
  EXPECT_EQ(manager->Backend(), nullptr) << "the manager opens no engine itself";
  // The length is the one ps's clock engine reports, 60000 ms for a file with no entry in
  // script.lengths.
  EXPECT_EQ(manager->GetLength(), 60000u);

  manager->Play();
  EXPECT_EQ(ps->GetStatus(), TPSStatus::psPlaying);
  EXPECT_EQ(manager->GetStatus(), TPSStatus::psPlaying);
  // The status is forwarded at once, but the events are only checked after the queued messages
  // have been processed.
  runtime.ProcessMessages();
  EXPECT_EQ(events, std::vector<std::string>{"started"});
  EXPECT_EQ(vis.calls, std::vector<std::string>{"title " + a});
  // Play shows the title once on the manager's visual player and refreshes it at least once.
  EXPECT_GE(vis.refreshes, 1);

  // One simulated second of playing reaches the manager both as an OnPlaying position and as the
  // visual player's position and length.
  runtime.Advance(1000);
  EXPECT_EQ(lastPlaying, 1000u);
  EXPECT_EQ(vis.lastPos, 1000u);
  EXPECT_EQ(vis.lastLen, 60000u);
  // Seeking on the manager moves ps, and the manager reads the same position back.
  manager->SetPosition(20000);
  EXPECT_EQ(ps->GetPosition(), 20000u);
  EXPECT_EQ(manager->GetPosition(), 20000u);

  // Pause toggles: the first call pauses ps, the second resumes it, which adds "paused" and
  // "resumed" to the events.
  manager->Pause();
  EXPECT_EQ(ps->GetStatus(), TPSStatus::psPaused);
  manager->Pause();
  EXPECT_EQ(ps->GetStatus(), TPSStatus::psPlaying);
  // A fading stop: the player's engine fades out and the player stops when it ends.
  manager->Stop(true);
  ASSERT_NE(ps->Backend()->Fades(), nullptr);
  EXPECT_TRUE(ps->Backend()->Fades()->FadingOut());
  // 11 s outlasts the fade-out, so ps has stopped and "stopped" was raised once, after the fade.
  runtime.Advance(11000);
  EXPECT_EQ(ps->GetStatus(), TPSStatus::psStopped);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "paused", "resumed", "stopped"}));

  // Closing on the manager frees ps's engine and leaves the manager's own status closed.
  manager->Close();
  EXPECT_EQ(ps->Backend(), nullptr);
  EXPECT_EQ(manager->GetStatus(), TPSStatus::psClosed);
}

// The end of the song is seen in ps, but the Next it leads to is called on the manager's playlist,
// whose queued file then opens in ps.
TEST_F(PlayerProtocol, EndOfSongInThePlayerMovesTheManagersPlaylistOn) {
  const std::string a = File("a.mp3"), b = File("b.mp3");
  // a plays only 5 s, so 6 s of clock passes its end with room to spare.
  script.lengths["a.mp3"] = 5000;
  list.queue = {b};
  manager->SetPlayExtern(true);
  manager->SetFileName(a);
  manager->Play();
  runtime.Advance(6000);
  EXPECT_EQ(list.calls, std::vector<std::string>{"Next"});
  EXPECT_EQ(ps->FileName(), b);
  EXPECT_EQ(ps->GetStatus(), TPSStatus::psPlaying);
  // "started" comes twice: once for a, once for b after "end".
  EXPECT_EQ(events, (std::vector<std::string>{"started", "end", "started"}));
}

// The 30-second play count happens on ps's clock, but only the manager holds a database, so the
// count is kept there.
TEST_F(PlayerProtocol, PlayCountReportedByThePlayerIsCountedInTheManagersDatabase) {
  const std::string a = File("a.mp3");
  TMusicDatabase db(nullptr, runtime, messages);
  TID3Tag tag;
  tag.Title = "A";
  ASSERT_GE(db.AddSong(a, tag), 0);
  manager->SetMusicDatabase(&db);
  // The manager's playlist names a as its current entry, matching the file being played.
  list.current = a;
  manager->SetPlayExtern(true);
  manager->SetFileName(a);
  manager->Play();
  // At 29 s nothing is counted yet; 1.5 s more passes the 30 s mark with margin.
  runtime.Advance(29000);
  EXPECT_EQ(db.Songs(db.IndexOfFile(a)).PlayCount, 0u);
  runtime.Advance(1500);
  EXPECT_EQ(db.Songs(db.IndexOfFile(a)).PlayCount, 1u);
  // The player program has no database: only the manager counts.
  EXPECT_EQ(ps->MusicDatabase(), nullptr);
  // The database is detached before it goes out of scope at the end of the test, while the manager
  // still lives.
  manager->SetMusicDatabase(nullptr);
}

// ps has no visual player of its own, so it asks the manager for the crossover mode, and its
// crossover goes through the manager's playlist.
TEST_F(PlayerProtocol, CrossoverZoneAsksTheManagersModeAndCrossesOverThroughIt) {
  const std::string a = File("a.mp3"), b = File("b.mp3");
  list.queue = {b};
  vis.mode = TCrossover::coNone;
  manager->SetPlayExtern(true);
  manager->SetFileName(a);
  EXPECT_EQ(ps->CrossoverMode(), TCrossover::coNone) << "asked from the manager";
  manager->Play();
  // 55 s is deep into the last 10 s of a 60 s song, yet with mode none the playlist is never
  // called.
  runtime.Advance(55000);
  EXPECT_TRUE(list.calls.empty()) << "no crossover while the manager says none";

  vis.mode = TCrossover::coAutoChange;
  // The same file is opened and played again under the changed mode.
  manager->SetFileName(a);
  manager->Play();
  // 51 s reaches the crossover zone, so ps has the manager's playlist call NextCrossover.
  runtime.Advance(51000);
  EXPECT_EQ(list.calls, std::vector<std::string>{"NextCrossover"});
  EXPECT_TRUE(list.crossoverResult);
  // After the crossover ps plays b and keeps a in its crossover engine, which fades out.
  EXPECT_EQ(ps->FileName(), b);
  ASSERT_NE(ps->CrossoverBackend(), nullptr);
  EXPECT_TRUE(ps->CrossoverBackend()->Fades()->FadingOut());
  // The crossover event is looked for anywhere in the list, not at a fixed place.
  EXPECT_NE(std::find(events.begin(), events.end(), "crossover"), events.end());
}

// SetCOFileName on the manager makes ps open a second engine that plays and fades out at once; an
// empty name closes it again.
TEST_F(PlayerProtocol, CrossoverFileSequenceBuildsAFadingEngineInThePlayer) {
  const std::string a = File("a.mp3"), c = File("c.mp3");
  manager->SetPlayExtern(true);
  manager->SetFileName(a);
  manager->Play();
  manager->SetCOFileName(c);
  TPlaySoundContainer* co = ps->CrossoverBackend();
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(co->FileName(), c);
  EXPECT_EQ(ps->COFileName(), c);
  EXPECT_EQ(co->GetStatus(), TPSStatus::psPlaying);
  EXPECT_TRUE(co->Fades()->FadingOut());
  EXPECT_EQ(manager->COFileName(), c);
  manager->SetCOFileName("");
  EXPECT_EQ(ps->CrossoverBackend(), nullptr);
  EXPECT_EQ(manager->COFileName(), "");
  // Below the crossover minimum only the old crossover is closed.
  manager->SetFMODCrossoverTime(2000);
  manager->SetCOFileName(c);
  EXPECT_EQ(ps->CrossoverBackend(), nullptr);
}

// Once ps has PlayExtern set itself, the forwarded playing commands reach it but are not carried
// out.
TEST_F(PlayerProtocol, PlayerThatPlaysExternItselfIgnoresThePlayingCommands) {
  const std::string a = File("a.mp3"), b = File("b.mp3");
  manager->SetPlayExtern(true);
  manager->SetFileName(a);
  ps->SetPlayExtern(true);
  manager->Play();
  // The engine opened before stays idle after Play.
  EXPECT_NE(ps->Backend()->GetStatus(), TPSStatus::psPlaying);
  manager->SetFileName(b);  // frees the engines (13, 14), then the open is ignored
  EXPECT_EQ(ps->FileName(), a);
  // CrossoverTo is refused for the same reason.
  EXPECT_FALSE(manager->CrossoverTo(b));
}

}  // namespace

namespace {

// A spectrum request is posted to the player's hook rather than sent, so the hook runs only when
// messages are processed.
TEST_F(PlayerProtocol, SpectrumRequestIsPostedToThePlayersHook) {
  std::int64_t requested = 0;
  endpoint->OnSpectrumRequest = [&](std::int64_t id) { requested = id; };
  // Without an explicit Connect the request returns false, even though the endpoint is ready.
  EXPECT_FALSE(manager->ExternPlayer().RequestSpectrum(77)) << "no player connected yet";
  ASSERT_TRUE(manager->ExternPlayer().Connect());
  EXPECT_TRUE(manager->ExternPlayer().RequestSpectrum(77));
  EXPECT_EQ(requested, 0) << "posted, not sent";
  runtime.ProcessMessages();
  EXPECT_EQ(requested, 77);
}

}  // namespace
