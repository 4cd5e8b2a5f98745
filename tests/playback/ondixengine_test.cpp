// The plug-in engine with the real oxmpeg.OXP on the audio device (the null
// device where there is no sound card), and the engine contract every engine
// passes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "core/playback/fmodplaysound.h"
#include "core/playback/mciplaysound.h"
#include "core/playback/ondixplaysound.h"
#include "core/playback/winampplaysound.h"
#include "platform/loopruntime.h"
#include "platform/mci/mcidevice.h"
#include "playback/playbacktestutil.h"
#include "toolsapi/oxmodule.h"
#include "support/plugindir.h"
#include "support/wavfiles.h"
#include "support/waitfor.h"

using namespace playbacktest;
using namespace std::chrono_literals;

namespace {

using testsupport::TPlugInDir;

// Generated MP3 files, made once per run.
struct TMp3s {
  // A 2 s and a 3 s tone at 44.1 kHz stereo, encoded at 128 kbit/s.
  std::string short2s, long3s;
};
// Built once per process by a static that an immediately run lambda fills in. Every later call
// returns the same pointer, which is nullptr if lame is missing or either encoding fails.
const TMp3s* Mp3s() {
  static testsupport::TempDir dir;
  static const TMp3s* made = [] () -> const TMp3s* {
    if (!testsupport::HaveProgram("lame")) return nullptr;
    static TMp3s s;
    // Returns the MP3 path, or an empty string when lame exits non-zero. The check below turns an
    // empty path into nullptr.
    const auto make = [&](const std::string& name, double seconds) {
      const std::string wav = dir.File(name + ".wav"), mp3 = dir.File(name + ".mp3");
      testsupport::WriteToneWav(wav, 44100, 2, seconds);
      if (testsupport::Run("lame --quiet -b 128 " + testsupport::ShellQuote(wav) + " " +
                           testsupport::ShellQuote(mp3)) != 0)
        return std::string();
      return mp3;
    };
    s.short2s = make("short", 2.0);
    s.long3s = make("long", 3.0);
    return s.short2s.empty() || s.long3s.empty() ? nullptr : &s;
  }();
  return made;
}

// The media-device engine playing to a silent sink in real time.
TPlaySoundContainer* MakeSilentMCI(TPlaySound& owner) {
  // Sets the default sink for media-device engines, then builds one for owner. The caller owns the
  // returned object.
  TMciDevice::SetDefaultAudioSink("fakesink sync=true");
  return new TMCIPlaySound(owner);
}

// The outside-player engine with an mpv of its own that plays to no device.
TPlaySoundContainer* MakeSilentWinAmp(TPlaySound& owner) {
  auto* engine = new TWinAmpPlaySound(owner);
  // The name holds only the process id, so all outside-player engines built here within one run
  // share that name.
  engine->SetWinAmpClassName("melvox-test-" + std::to_string(::getpid()));
  engine->SetWinAmpFile("mpv");
  engine->SetPlayerArguments({"--ao=null"});
  // A loaded machine may need longer than usual to bring the player up.
  engine->SetStartWait(600, 50);
  return engine;
}

#define NEED_MP3S() \
  if (Mp3s() == nullptr) GTEST_SKIP() << "lame fehlt"

// Real milliseconds since `start`: a position started at 0 is no further
// (give or take a block of the device).
std::uint32_t MsSince(std::chrono::steady_clock::time_point start) {
  // Elapsed milliseconds narrowed to 32 bits, which is ample for the seconds these tests run.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

using testsupport::WaitFor;

// Fixture with the plug-in directory from TPlugInDir, a runtime whose clock the tests move by hand
// with Advance, and scripted messages that record what the player showed.
class OndixEngine : public ::testing::Test {
protected:
  TPlugInDir plugInDir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
};

TEST_F(OndixEngine, ChosenWithoutFMODAndPlaysPausesSeeksStops) {
  NEED_MP3S();
  ps.SetUseFMOD(false);
  ps.SetFileName(Mp3s()->long3s);
  // With FMOD off, an MP3 must pick the Ondix engine without showing any message.
  EXPECT_TRUE(messages.Texts(TMessageCallKind::mcShow).empty());
  auto* engine = dynamic_cast<TOndixPlaySound*>(ps.Backend());
  ASSERT_NE(engine, nullptr);
  // The engine works with 4 buffers of 32768 bytes.
  EXPECT_EQ(engine->BufferCount(), 4);
  EXPECT_EQ(engine->BufferSize(), 32768);
  EXPECT_EQ(ps.Status(), TPSStatus::psStopped);
  EXPECT_EQ(ps.Position(), 0u);

  ps.Play();
  EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
  // Length is read after Play and must be within 60 ms of 3000.
  EXPECT_NEAR(static_cast<double>(ps.Length()), 3000.0, 60.0);
  // Waiting for 600 ms of play gets past the first 500 ms, where a pause behaves differently (see
  // PausedInFirst500MsReportsStoppedAndResumes).
  ASSERT_TRUE(WaitFor([&] { return ps.Position() >= 600; }));
  ps.Pause();
  EXPECT_EQ(ps.Status(), TPSStatus::psPaused);
  // A seek while paused must land within 100 ms of its target, and the next Pause resumes.
  ps.SetPosition(2000);
  EXPECT_NEAR(static_cast<double>(ps.Position()), 2000.0, 100.0);
  ps.Pause();  // resumes
  EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
  ps.Stop(false);
  EXPECT_EQ(ps.Status(), TPSStatus::psStopped);
  // Stop rewinds to the start.
  EXPECT_LT(ps.Position(), 100u);
  const auto restart = std::chrono::steady_clock::now();
  ps.Play();  // resumes from the start
  EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
  // Playback restarted at 0, so the position cannot exceed the real time since the restart plus
  // 500 ms of tolerance. Had it resumed at the old spot, it would be far beyond that.
  EXPECT_LE(ps.Position(), MsSince(restart) + 500);
  ps.Close();
  EXPECT_EQ(ps.Status(), TPSStatus::psClosed);
}

// Seeks are spaced by the runtime clock, not real time, so the test sets the gap exactly.
TEST_F(OndixEngine, SeeksCloserThan100MsAreDropped) {
  NEED_MP3S();
  ps.SetUseFMOD(false);
  ps.SetFileName(Mp3s()->long3s);
  ps.Play();
  ASSERT_TRUE(WaitFor([&] { return ps.Position() >= 600; }));
  ps.Pause();
  ps.SetPosition(1000);
  EXPECT_NEAR(static_cast<double>(ps.Position()), 1000.0, 100.0);
  // A gap of exactly 100 ms still counts as too close. The 101 ms gap below is accepted.
  runtime.Advance(100);
  ps.SetPosition(2500);  // only 100 ms later: dropped
  EXPECT_NEAR(static_cast<double>(ps.Position()), 1000.0, 100.0);
  runtime.Advance(101);
  ps.SetPosition(2500);
  EXPECT_NEAR(static_cast<double>(ps.Position()), 2500.0, 100.0);
}

// A seek to 200 while paused reports stopped, yet the next Pause still resumes. A seek to 600
// after another pause keeps the status paused.
TEST_F(OndixEngine, PausedInFirst500MsReportsStoppedAndResumes) {
  NEED_MP3S();
  ps.SetUseFMOD(false);
  ps.SetFileName(Mp3s()->long3s);
  ps.Play();
  ps.Pause();
  ps.SetPosition(200);
  EXPECT_EQ(ps.Status(), TPSStatus::psStopped);
  ps.Pause();  // what the player paused, it resumes
  EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
  ps.Pause();
  // Advancing 200 ms keeps the second seek outside the 100 ms window in which seeks are dropped.
  runtime.Advance(200);
  ps.SetPosition(600);
  EXPECT_EQ(ps.Status(), TPSStatus::psPaused);
}

TEST_F(OndixEngine, SongPlayedToItsEndRaisesReachedEndOfSong) {
  NEED_MP3S();
  // A real event loop lets the player's end timer, set to 100 ms, actually fire.
  TLoopRuntime loop;
  TPlaySound player(nullptr, loop, messages);
  player.SetUseFMOD(false);
  player.SetTimerInterval(100);
  int ends = 0;
  // The handler counts the event and quits the loop. RunFor, limited to 60000 ms, must then return
  // true.
  player.OnReachedEndOfSong = [&](TComponent*) {
    ++ends;
    loop.Quit();
  };
  player.SetFileName(Mp3s()->short2s);
  const auto start = std::chrono::steady_clock::now();
  player.Play();
  EXPECT_TRUE(loop.RunFor(60000));
  EXPECT_EQ(ends, 1);
  // The end must not come before 2 s minus 50 ms of tolerance.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1950ms);  // the song's length at least
  // Stopped may be reported a little after the event, hence the wait.
  EXPECT_TRUE(WaitFor([&] { return player.Status() == TPSStatus::psStopped; }));
  // Play on the ended song starts it again from its beginning.
  const auto restart = std::chrono::steady_clock::now();
  player.Play();
  EXPECT_EQ(player.Status(), TPSStatus::psPlaying);
  EXPECT_LE(player.Position(), MsSince(restart) + 500);
  player.Stop(false);
}

TEST_F(OndixEngine, TypeWithoutPlugInRaisesTOxSException) {
  testsupport::TempDir dir;
  const std::string wav = dir.File("a.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 0.2);
  // A WAV is used, which no installed Ondix plug-in takes.
  TOndixPlaySound engine(ps);
  engine.SetFileName(wav);
  try {
    engine.Open();
    FAIL();
  } catch (const TOxSException& e) {
    // The message names the file that found no plug-in.
    EXPECT_EQ(std::string(e.what()), "Kann keine zur Datei " + wav + " passende Ondix-Sound-DLL finden.");
  }
  EXPECT_EQ(engine.GetStatus(), TPSStatus::psClosed);
  // The engine keeps three player slots, and only the first has a module loaded.
  EXPECT_EQ(engine.PlayerMan().PlayerCount(), 3u);
  EXPECT_TRUE(engine.PlayerMan().Players(0).ModuleAssigned());
  EXPECT_FALSE(engine.PlayerMan().Players(1).ModuleAssigned());  // oxwma.OXP is not installed
  EXPECT_FALSE(engine.PlayerMan().Players(2).ModuleAssigned());
}

TEST_F(OndixEngine, MissingPlugInFallsBackToMCI) {
  NEED_MP3S();
  // std::nullopt removes the plug-in directory variable for this scope, so Ondix cannot load and
  // the player must fall back.
  const TScopedEnv noPlugInDir(kPlugInDirVariable, std::nullopt);
  ps.SetUseFMOD(false);
  TEngineScript script;
  // MCI is replaced by a scripted TClockEngine, so the fallback needs no GStreamer.
  ps.SetEngineFactory(TEngineKind::ekMCI, [&](TPlaySound& o) { return new TClockEngine(o, TEngineKind::ekMCI, script); });
  ps.SetFileName(Mp3s()->long3s);
  ASSERT_NE(dynamic_cast<TClockEngine*>(ps.Backend()), nullptr);
  // The fallback is announced exactly once.
  ASSERT_EQ(messages.Texts(TMessageCallKind::mcShow).size(), 1u);
  EXPECT_NE(messages.Texts(TMessageCallKind::mcShow)[0].find("Versuche MCI"), std::string::npos);
  ps.Close();
}

// ---- The contract every engine passes

struct TContractCase {
  // Chooses the skip rules in SetUp, whether time passes on the runtime clock, and the test name.
  const char* name;
  // Builds the engine for the given owner. Only the Scripted case uses the script.
  std::function<TPlaySoundContainer*(TPlaySound&, TEngineScript&)> make;
  bool opens;  // false: an engine this machine lacks
};

class EngineContract : public ::testing::TestWithParam<TContractCase> {
protected:
  void SetUp() override {
    const std::string name = GetParam().name;
    // Every opening case except Scripted needs the generated MP3. MCI also needs GStreamer, and
    // WinAmp needs mpv.
    if (GetParam().opens && name != "Scripted" && Mp3s() == nullptr) GTEST_SKIP() << "lame fehlt";
    if (name == "MCI" && !TMCIPlaySound::Available()) GTEST_SKIP() << "GStreamer fehlt";
    if (name == "WinAmp" && !testsupport::HaveProgram("mpv")) GTEST_SKIP() << "mpv fehlt";
    // The sound library plays on the null device in real time.
    ps.SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_NOSOUND);
    engine.reset(GetParam().make(ps, script));
    // Without generated songs, only Scripted or a case that does not open gets here. It receives
    // an empty a.mp3.
    file = Mp3s() != nullptr ? Mp3s()->long3s : dir.File("a.mp3");
    if (Mp3s() == nullptr) testsupport::WriteText(file, "");
    engine->SetFileName(file);
    // The scripted engine looks up its length by file name. 3000 ms matches the real long song, so
    // both pass the same length check.
    script.lengths[std::filesystem::path(file).filename().string()] = 3000;
  }
  // Lets playing time pass on the engine's clock.
  void Pass(std::uint32_t ms) {
    // Scripted runs on the test runtime, so time passes at once. Real engines need real sleeping.
    if (std::string(GetParam().name) == "Scripted") {
      runtime.Advance(ms);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  }

  // The position once it has stood still for 200 ms (what the device held
  // has played); a real engine gets up to 30 s for it on a loaded machine.
  std::uint32_t AtRest() {
    std::uint32_t last = engine->GetPosition();
    // At most 150 × 200 ms = 30 s. Two equal readings 200 ms apart end the wait.
    for (int i = 0; i < 150; ++i) {
      Pass(200);
      const std::uint32_t now = engine->GetPosition();
      if (now == last) break;
      last = now;
    }
    return last;
  }

  TPlugInDir plugInDir;
  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
  TEngineScript script;
  std::unique_ptr<TPlaySoundContainer> engine;
  std::string file;
};

// Every call on an engine that was never opened must have no effect: it stays closed, and position
// and length read 0.
TEST_P(EngineContract, UnopenedEngineIsClosedAndInert) {
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psClosed);
  engine->Play();
  engine->Pause();
  engine->Stop();
  engine->SetPosition(1000);
  engine->Close();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psClosed);
  EXPECT_EQ(engine->GetPosition(), 0u);
  EXPECT_EQ(engine->GetLength(), 0u);
}

TEST_P(EngineContract, OpenPlayPauseStopClose) {
  // An engine marked as not opening must throw from Open and stay closed.
  if (!GetParam().opens) {
    EXPECT_ANY_THROW(engine->Open());
    EXPECT_EQ(engine->GetStatus(), TPSStatus::psClosed);
    return;
  }
  engine->Open();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psStopped);
  engine->Play();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psPlaying);
  // Length is checked after Play and must be within 60 ms of 3000.
  EXPECT_NEAR(static_cast<double>(engine->GetLength()), 3000.0, 60.0);
  Pass(700);
  engine->Pause();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psPaused);
  // What the device holds still plays (4 x 32768 bytes, 743 ms), then the
  // heard position stands.
  Pass(1000);
  const std::uint32_t at = AtRest();
  // After 700 ms of play, at least 500 ms must have been heard.
  EXPECT_GE(at, 500u);
  Pass(300);
  // Another 300 ms later the paused position has not moved.
  EXPECT_EQ(engine->GetPosition(), at) << "paused";
  engine->Pause();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psPlaying);
  engine->Stop();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psStopped);
  EXPECT_LT(engine->GetPosition(), 100u) << "rewound";
  engine->Play();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psPlaying);
  engine->Close();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psClosed);
}

TEST_P(EngineContract, DestroyingAnOpenEngineClosesIt) {
  if (!GetParam().opens) return;
  engine->Open();
  engine->Play();
  // Resetting the pointer destroys an engine that is still playing. Afterwards the player must
  // hold exactly one component.
  engine.reset();
  EXPECT_EQ(ps.ComponentCount(), 1u);  // the player's end timer only
}

INSTANTIATE_TEST_SUITE_P(
    Engines, EngineContract,
    ::testing::Values(
        TContractCase{"Scripted", [](TPlaySound& o, TEngineScript& s) { return new TClockEngine(o, TEngineKind::ekFMOD, s); }, true},
        TContractCase{"Ondix", [](TPlaySound& o, TEngineScript&) { return new TOndixPlaySound(o); }, true},
        TContractCase{"FMOD", [](TPlaySound& o, TEngineScript&) { return new TFMODPlaySound(o); }, true},
        TContractCase{"MCI", [](TPlaySound& o, TEngineScript&) { return MakeSilentMCI(o); }, true},
        TContractCase{"WinAmp", [](TPlaySound& o, TEngineScript&) { return MakeSilentWinAmp(o); }, true}),
    [](const ::testing::TestParamInfo<TContractCase>& info) { return std::string(info.param.name); });

}  // namespace
