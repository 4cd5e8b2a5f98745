// The media-device engine (GStreamer, silent sink) and the outside-player
// engine (a real mpv with no audio device): device types, overrides, error
// texts, WAV/WMA/MP3 playback, seeking, the end of a song, a running player
// reused, a missing player program, a player killed mid-song.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/playback/mciplaysound.h"
#include "core/playback/winampplaysound.h"
#include "platform/mci/mcidevice.h"
#include "platform/mpvclient.h"
#include "platform/testruntime.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"
#include "toolsapi/rwreg.h"
#include "support/scopedenv.h"
#include "testing/scriptedmessages.h"
#include "core/playback/playsound.h"
#include "support/wavfiles.h"

using namespace std::chrono_literals;

namespace {

// Paths of the generated songs. They are handed out only as a complete set.
struct TSongs {
  std::string mp3, wav, wma;  // 1.5 s each
};

// Builds the songs once per run: the function-local static is set by a lambda that runs
// immediately, and every later call returns the same pointer. The result is nullptr when lame or
// ffmpeg is missing, when the WMA conversion fails or when the MP3 path comes back empty, and
// callers skip on nullptr. The TempDir is a static too, so the files stay for the whole run.
const TSongs* Songs() {
  static testsupport::TempDir dir;
  static const TSongs* made = []() -> const TSongs* {
    if (!testsupport::HaveProgram("lame") || !testsupport::HaveProgram("ffmpeg")) return nullptr;
    static TSongs s;
    s.wav = dir.File("ton.wav");
    testsupport::WriteToneWav(s.wav, 44100, 2, 1.5);
    s.mp3 = testsupport::EncodeMp3(dir, "ton.mp3", "-b 128", 44100, 2, 1.5);
    s.wma = dir.File("ton.wma");
    // ffmpeg converts the WAV to WMA with the wmav2 codec at 128 kbit/s.
    if (!testsupport::RunChecked("ffmpeg -v error -y -i " + testsupport::ShellQuote(s.wav) +
                                 " -c:a wmav2 -b:a 128k " + testsupport::ShellQuote(s.wma)))
      return nullptr;
    // The WAV result is not checked here. Only an empty MP3 path counts as a failure.
    return s.mp3.empty() ? nullptr : &s;
  }();
  return made;
}

// Fixture for the media-device tests, and the base of the outside-player tests. Each test gets its
// own temp dir, with XDG_CONFIG_HOME pointing into it for as long as the fixture lives.
class MediaEngines : public ::testing::Test {
protected:
  void SetUp() override {
    // A GStreamer fakesink with sync=true throws the audio away but keeps to the clock. Songs
    // therefore take their real length without a sound card.
    TMciDevice::SetDefaultAudioSink("fakesink sync=true");
  }
  testsupport::TempDir dir;
  // Member order matters: dir must exist before config calls dir.File, and ps is built after the
  // runtime and messages it is given.
  TScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
};

// Each NEED_ macro marks the test as skipped, not failed, when a tool or library is missing.
// GTEST_SKIP returns from the test body, so these must come before anything else.
#define NEED_GST() \
  if (!TMCIPlaySound::Available()) GTEST_SKIP() << "GStreamer fehlt"
#define NEED_SONGS() \
  if (Songs() == nullptr) GTEST_SKIP() << "lame oder ffmpeg fehlt"
#define NEED_MPV() \
  if (!testsupport::HaveProgram("mpv")) GTEST_SKIP() << "mpv fehlt"

// The override written in the block below is read back at once. Its key is the upper-case
// extension without the dot, so "MID" changes .mid and leaves .midi at its default. ".Wav" shows
// that the lookup ignores case, and a path with no extension falls back to MPEGVideo.
TEST_F(MediaEngines, DeviceTypeByExtensionAndSettingsOverride) {
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.mp3"), "MPEGVideo");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.Wav"), "waveaudio");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.cda"), "CDAudio");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.avi"), "AVIVideo");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.mid"), "Sequencer");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.rmi"), "Sequencer");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/ohne"), "MPEGVideo");
  {
    // The block ends the TRWReg's lifetime before the lookups that must see its value.
    TRWReg overrides(kMciExtensionsKey);
    overrides.W("MID", "MPEGVideo");
  }
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.mid"), "MPEGVideo");
  EXPECT_EQ(TMCIPlaySound::DeviceTypeFor("/m/a.midi"), "Sequencer");
}

// Three kinds of failure are tested: a CD-track name, an MP3 holding 5000 'x' bytes, and a WAV
// that does not exist. Each must throw EMCIException with the fixed prefix followed by a reason,
// and must leave the engine closed.
TEST_F(MediaEngines, MciOpenFailuresCarryThePrefixAndTheReason) {
  NEED_GST();
  const std::string prefix = "Fehler bei mciSendCommand mit MCI_OPEN.\r\n";
  for (const std::string name : {"titel.cda", "kaputt.mp3", "fehlt.wav"}) {
    const std::string file = dir.File(name);
    // Only the missing file is left unwritten.
    if (name != "fehlt.wav") testsupport::WriteText(file, std::string(5000, 'x'));
    TMCIPlaySound engine(ps);
    engine.SetFileName(file);
    try {
      engine.Open();
      ADD_FAILURE() << name << " opened";
    } catch (const EMCIException& e) {
      const std::string text = e.what();
      // rfind with start position 0 can only match at the start, so 0 means the text begins with
      // the prefix.
      EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
      EXPECT_GT(text.size(), prefix.size()) << name << ": the reason is missing";
    }
    EXPECT_EQ(engine.GetStatus(), TPSStatus::psClosed);
  }
}

TEST_F(MediaEngines, MciPlaysWavWmaAndMp3ToTheEnd) {
  NEED_GST();
  NEED_SONGS();
  for (const std::string& file : {Songs()->wav, Songs()->wma, Songs()->mp3}) {
    TMCIPlaySound engine(ps);
    engine.SetFileName(file);
    engine.Open();
    // Each format must report 1500 ms, give or take 50 ms.
    EXPECT_NEAR(engine.GetLength(), 1500.0, 50.0) << file;
    EXPECT_EQ(engine.GetStatus(), TPSStatus::psStopped);
    engine.Play();
    EXPECT_EQ(engine.GetStatus(), TPSStatus::psPlaying);
    // The end of the stream turns the device to stopped.
    for (int i = 0; i < 600 && engine.GetStatus() == TPSStatus::psPlaying; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine.GetStatus(), TPSStatus::psStopped) << file;
    // Play after the end starts again from the beginning.
    engine.Play();
    EXPECT_EQ(engine.GetStatus(), TPSStatus::psPlaying);
    // Had the second Play resumed at the end, the position would be near 1500. Below 1000 shows
    // that it restarted.
    EXPECT_LT(engine.GetPosition(), 1000u);
  }
}

TEST_F(MediaEngines, MciSetPositionOnAPausedSongPlaysFromThere) {
  NEED_GST();
  NEED_SONGS();
  TMCIPlaySound engine(ps);
  engine.SetFileName(Songs()->mp3);
  engine.Open();
  engine.Play();
  engine.Pause();
  EXPECT_EQ(engine.GetStatus(), TPSStatus::psPaused);
  // A seek on a paused song also resumes it. The reached position may lag the target by at most 10
  // ms.
  engine.SetPosition(1000);
  EXPECT_EQ(engine.GetStatus(), TPSStatus::psPlaying);
  EXPECT_GE(engine.GetPosition(), 990u);
}

// ---- The outside player

class OutsidePlayer : public MediaEngines {
protected:
  // The process id and the test name make each player name unique, so tests and parallel runs
  // never share a player socket.
  std::string ClassName() const { return "melvox-test-" + std::to_string(::getpid()) + "-" + suffix; }
  // Every engine gets this test's player name and mpv arguments that open no audio output.
  std::unique_ptr<TWinAmpPlaySound> Engine() {
    auto e = std::make_unique<TWinAmpPlaySound>(ps);
    e->SetWinAmpClassName(ClassName());
    e->SetPlayerArguments({"--ao=null"});
    // A loaded machine may need longer than usual to bring the player up.
    e->SetStartWait(600, 50);
    return e;
  }
  // Set when the fixture is constructed, when current_test_info already names the running test.
  std::string suffix = ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(OutsidePlayer, ARunningPlayerIsUsedAndKeptRunning) {
  NEED_MPV();
  NEED_SONGS();
  TMpvClient own(PlayerSocketPath(ClassName()));
  // The test starts its own mpv under the engine's name before the engine exists. Connecting is
  // then polled, up to 600 × 50 ms, until the player accepts the connection.
  ASSERT_EQ(own.StartPlayer("mpv", {"--ao=null"}), TPlayerStartError::psOk);
  bool up = false;
  for (int i = 0; i < 600 && !up; ++i) {
    up = own.Connect();
    if (!up) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(up);
  {
    auto engine = Engine();
    engine->SetFileName(Songs()->wav);
    engine->Open();
    engine->Play();
    EXPECT_EQ(engine->GetStatus(), TPSStatus::psPlaying);
    // The player itself is asked which file it holds, so the check does not rest on the engine's
    // own report.
    auto path = own.Command({"get_property", "path"});
    ASSERT_TRUE(path);
    EXPECT_NE(path->find("ton.wav"), std::string::npos) << "the song went to the running player";
  }
  // The engine did not start that player, so it leaves it running.
  EXPECT_TRUE(own.GetFlag("idle-active").has_value());
  // The test ends the player it started itself.
  own.QuitStartedPlayer();
}

// FMOD, Ondix and MCI are switched off on the TPlaySound front end, so only the outside player is
// left. Its program path names a file that does not exist, and SetFileName must throw that error
// without trying another engine.
TEST_F(OutsidePlayer, AMissingProgramIsReportedAndNotFallenBackFrom) {
  ps.SetWinAmpClassName(ClassName());
  ps.SetWinAmpFile(dir.File("kein-player"));
  ps.SetUseFMOD(false);
  ps.SetUseOndix(false);
  ps.SetUseMCI(false);
  const std::string file = dir.File("a.mp3");
  testsupport::WriteText(file, "x");
  try {
    ps.SetFileName(file);
    ADD_FAILURE() << "opened";
  } catch (const EWinAmpException& e) {
    EXPECT_EQ(std::string(e.what()),
              "WinAmp kann nicht gestartet werden, da die Datei " + dir.File("kein-player") + " nicht existiert.");
  }
  // StartErrorText maps a start error code to its text. For access denied, the file name passed in
  // does not appear in the text.
  EXPECT_EQ(TWinAmpPlaySound::StartErrorText(static_cast<int>(TPlayerStartError::psAccessDenied), "x"),
            "WinAmp kann nicht gestartet werden, da der Zugriff auf die Datei abgeblockt wurde.");
}

TEST_F(OutsidePlayer, SeeksPlaysToTheEndAndStartsAgainAfterBeingKilled) {
  NEED_MPV();
  NEED_SONGS();
  auto engine = Engine();
  engine->SetFileName(Songs()->mp3);
  engine->Open();
  EXPECT_NEAR(engine->GetLength(), 1500.0, 50.0);
  engine->Play();
  // A seek to 1000 of 1500 ms makes the song end about half a second later.
  engine->SetPosition(1000);
  EXPECT_GE(engine->GetPosition(), 990u);
  for (int i = 0; i < 600 && engine->GetStatus() == TPSStatus::psPlaying; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psStopped) << "the end of the song";
  engine->Play();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psPlaying) << "played again after its end";

  // Killed mid-song: closed, and the next Open starts a new player.
  TMpvClient probe(PlayerSocketPath(ClassName()));
  ASSERT_TRUE(probe.Connect());
  const auto pid = probe.GetNumber("pid");
  ASSERT_TRUE(pid);
  ::kill(static_cast<pid_t>(*pid), SIGKILL);
  // The engine gets up to 1500 × 20 ms = 30 s to notice.
  for (int i = 0; i < 1500 && engine->GetStatus() != TPSStatus::psClosed; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psClosed);
  // A closed engine reports position 0.
  EXPECT_EQ(engine->GetPosition(), 0u);
  // Open after the loss must bring up a working player again.
  engine->Open();
  engine->Play();
  EXPECT_EQ(engine->GetStatus(), TPSStatus::psPlaying);
}

}  // namespace
