// TFMODPlaySound over the sound library's recording output: what the player's
// fades and crossovers do to the samples at each tick of the test clock, the
// open rules, module positions, the version check.

#include <gtest/gtest.h>

#include <cmath>

#include "core/playback/fmodplaysound.h"
#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"
#include "playback/playbacktestutil.h"
#include "support/audiofiles.h"
#include "support/mpegfixtures.h"
#include "support/trackerfiles.h"
#include "support/wavfiles.h"

using namespace playbacktest;

namespace {

constexpr std::int32_t kFade = 4000;
constexpr std::uint32_t kTick = 250;

using testsupport::WriteLevelWav;

// The level a constant sample has at the volume of a fade step.
int Faded(int level, int percent) {
  const long channelVolume = std::lround(std::clamp(percent, 0, 100) * 2.55);
  return static_cast<int>(std::lrint(level * channelVolume / 255.0));
}

// The fade formulas at `elapsed` ms of a fade of kFade ms.
int FadeOutPercent(std::uint32_t elapsed) {
  return static_cast<int>(std::trunc(100.0 / kFade * static_cast<std::uint32_t>(kFade - elapsed)));
}

class FMODEngine : public ::testing::Test {
protected:
  void SetUp() override {
    fmodx::SetRecordingOutput(true);
    ps.SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_NOSOUND);
    // Other settings than the real-time tests: the library starts afresh on the recording output.
    ps.SetFMODSoftChannels(31);
    ps.SetFMODCrossoverTime(kFade);
    ps.SetTimerInterval(kTick);
  }
  void TearDown() override {
    ps.Close();
    fmodx::SetRecordingOutput(false);
    fmodx::SetReportedVersion(0.0f);
  }
  // The first frame of the next mix block.
  std::pair<int, int> Heard() {
    const std::vector<std::int16_t> block = fmodx::Record(1024);
    return {block[0], block[1]};
  }

  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
};

TEST_F(FMODEngine, FadingStopFollowsTheCurveAtEachTickAndStops) {
  const std::string file = dir.File("a.wav");
  WriteLevelWav(file, 10000, -10000, 8.0);
  ps.SetFileName(file);
  ASSERT_NE(dynamic_cast<TFMODPlaySound*>(ps.Backend()), nullptr);
  EXPECT_TRUE(FMODInitialized());
  int stopped = 0;
  ps.OnPlayingStopped = [&](TComponent*) { ++stopped; };
  ps.Play();
  EXPECT_EQ(Heard(), std::make_pair(10000, -10000));
  ps.Stop(true);
  int percent = 100;
  for (std::uint32_t elapsed = kTick; elapsed <= kFade; elapsed += kTick) {
    runtime.Advance(kTick);
    // At the end tick itself the volume stays as it was.
    if (elapsed < static_cast<std::uint32_t>(kFade)) percent = FadeOutPercent(elapsed);
    EXPECT_EQ(Heard(), std::make_pair(Faded(10000, percent), Faded(-10000, percent))) << elapsed << " ms";
    EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
  }
  EXPECT_EQ(stopped, 0);
  runtime.Advance(kTick);
  EXPECT_EQ(ps.Status(), TPSStatus::psStopped);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(Heard(), std::make_pair(0, 0));
}

TEST_F(FMODEngine, CrossoverMixesExactlyTheTwoSongsWithTheirCurves) {
  // The old song on the left only, the new one on the right only.
  const std::string a = dir.File("a.wav"), b = dir.File("b.wav");
  WriteLevelWav(a, 8000, 0, 8.0);
  WriteLevelWav(b, 0, 8000, 8.0);
  ps.SetFileName(a);
  ps.Play();
  EXPECT_EQ(Heard(), std::make_pair(8000, 0));
  ASSERT_TRUE(ps.CrossoverTo(b));
  EXPECT_EQ(ps.FileName(), b);
  EXPECT_EQ(ps.COFileName(), a);
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 2);
  // The new song starts silent rather than loud until the first fade step.
  EXPECT_EQ(Heard(), std::make_pair(8000, 0));
  int out = 100, in = 0;
  for (std::uint32_t elapsed = kTick; elapsed <= kFade; elapsed += kTick) {
    runtime.Advance(kTick);
    if (elapsed < static_cast<std::uint32_t>(kFade)) {
      out = FadeOutPercent(elapsed);
      in = 100 - FadeOutPercent(elapsed);
    }
    EXPECT_EQ(Heard(), std::make_pair(Faded(8000, out), Faded(8000, in))) << elapsed << " ms";
  }
  runtime.Advance(kTick);
  // The old song has gone; the new one plays on alone at full volume.
  EXPECT_EQ(ps.CrossoverBackend(), nullptr);
  EXPECT_EQ(ps.COFileName(), "");
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 1);
  EXPECT_EQ(Heard(), std::make_pair(0, 8000));
  EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
}

TEST_F(FMODEngine, PlayDuringAFadingStopEndsItAtTheNextTick) {
  const std::string file = dir.File("a.wav");
  WriteLevelWav(file, 1000, 1000, 4.0);
  TFMODPlaySound engine(ps);
  engine.SetFileName(file);
  engine.Open();
  engine.Play();
  engine.Fades()->StartFadeOut();
  runtime.Advance(100);
  EXPECT_FALSE(engine.Fades()->Update());
  engine.Play();  // while playing: the fade is cut short
  EXPECT_EQ(engine.GetStatus(), TPSStatus::psPlaying);
  runtime.Advance(1);
  EXPECT_TRUE(engine.Fades()->Update());
  EXPECT_EQ(engine.GetStatus(), TPSStatus::psStopped);
}

TEST_F(FMODEngine, ShortStreamsAreOpenedAgainWithoutTheAccurateScan) {
  // Constant bit rate without an information frame and 64 KiB of junk behind
  // the audio: only the accurate scan sees where the audio ends.
  const auto make = [&](const std::string& name, double seconds) {
    const std::string mp3 = testsupport::EncodeMp3(dir, name, "-b 128 -t", 44100, 2, seconds);
    if (mp3.empty()) return mp3;
    testsupport::Bytes bytes = testsupport::ReadAll(mp3);
    bytes.resize(bytes.size() + 65536, 0);
    testsupport::WriteAll(mp3, bytes);
    return mp3;
  };
  const std::string shortSong = make("short.mp3", 20.0), longSong = make("long.mp3", 31.0);
  if (shortSong.empty() || longSong.empty()) GTEST_SKIP() << "lame fehlt";
  TFMODPlaySound engine(ps);
  engine.SetFileName(shortSong);
  engine.Open();
  // Reopened without the scan: the estimate counts the junk as about 4 s more.
  EXPECT_NEAR(engine.GetLength(), 20000 + 4096, 150);
  engine.SetFileName(longSong);
  engine.Open();
  EXPECT_NEAR(engine.GetLength(), 31000, 60);
}

TEST_F(FMODEngine, ModulePositionAndLengthCountRowsOfTheFirstPattern) {
  // Patterns of 64 and 32 rows; the length counts every order as 64 rows.
  const std::string xm = dir.File("t.xm");
  testsupport::WriteXm(xm, {64, 32}, {0, 1, 0});
  ps.SetFileName(xm);
  auto* engine = dynamic_cast<TFMODPlaySound*>(ps.Backend());
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->IsModule());
  EXPECT_EQ(ps.Length(), 3u * 64u * 144u);
  EXPECT_EQ(ps.Status(), TPSStatus::psStopped);
  ps.Play();
  EXPECT_EQ(ps.Status(), TPSStatus::psPlaying);
  ps.SetPosition(10000);  // order 10000 div 9216 = 1
  EXPECT_EQ(ps.Position(), 64u * 144u);
  ps.Pause();
  EXPECT_EQ(ps.Status(), TPSStatus::psPaused);
  ps.Stop(false);
  EXPECT_EQ(ps.Status(), TPSStatus::psStopped);
}

TEST_F(FMODEngine, OldLibraryVersionIsRefused) {
  fmodx::SetReportedVersion(3.40f);
  ps.SetFMODSoftChannels(30);
  const std::string file = dir.File("a.wav");
  WriteLevelWav(file, 1000, 1000, 1.0);
  TFMODPlaySound engine(ps);
  engine.SetFileName(file);
  try {
    engine.Open();
    FAIL();
  } catch (const EFMODException& e) {
    EXPECT_STREQ(e.what(), "FMOD-DLL Version 3.40 ist zu alt (mind. Version 3.50 benötigt)");
  }
  EXPECT_FALSE(FMODInitialized());
  EXPECT_EQ(engine.GetStatus(), TPSStatus::psClosed);
  fmodx::SetReportedVersion(0.0f);
  engine.Open();
  EXPECT_TRUE(FMODInitialized());
  EXPECT_EQ(FMODState().softChannels, 30);
}

TEST_F(FMODEngine, UnplayableFileRaisesWithTheLibrarysErrorText) {
  const std::string file = dir.File("kaputt.wma");
  testsupport::WriteText(file, std::string(3000, '\x11'));
  TFMODPlaySound engine(ps);
  engine.SetFileName(file);
  try {
    engine.Open();
    FAIL();
  } catch (const EFMODException& e) {
    EXPECT_EQ(std::string(e.what()), "Fehler beim Öffnen der Datei " + file + " in FMOD: Unknown file format");
  }
  engine.SetFileName(dir.File("fehlt.mp3"));
  EXPECT_THROW(engine.Open(), EFMODException);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_FILE_NOTFOUND);
}

}  // namespace

namespace {

// An ID3v2.3 tag with one TXXX frame in front of the file's bytes.
void PrependUserText(const std::string& file, const std::string& description, const std::string& value) {
  fixtures::Bytes body = fixtures::Latin1(description);
  body.push_back(0);
  body.insert(body.end(), value.begin(), value.end());
  fixtures::Bytes tag = fixtures::ID3v2Tag({{"TXXX", body}});
  fixtures::Append(tag, testsupport::ReadAll(file));
  testsupport::WriteAll(file, tag);
}

TEST_F(FMODEngine, ReplayGainSettingScalesStreamsByTheirValues) {
  const std::string tagged = testsupport::EncodeMp3(dir, "tagged.mp3", "-b 128", 44100, 2, 2.0);
  if (tagged.empty()) GTEST_SKIP() << "lame fehlt";
  PrependUserText(tagged, "REPLAYGAIN_TRACK_GAIN", "-6.02 dB");
  const std::string plain = testsupport::EncodeMp3(dir, "plain.mp3", "-b 128 --replaygain-accurate", 44100, 2, 2.0);
  const auto peak = [&](const std::string& file, TReplayGainMode mode) {
    ps.SetReplayGain(mode);
    TFMODPlaySound engine(ps);
    engine.SetFileName(file);
    engine.Open();
    engine.Play();
    const std::vector<std::int16_t> pcm = fmodx::Record(8192);
    int p = 0;
    for (std::int16_t v : pcm) p = std::max(p, std::abs(static_cast<int>(v)));
    return static_cast<double>(p);
  };
  // Off by default: the Part's behaviour.
  EXPECT_EQ(ps.ReplayGain(), TReplayGainMode::rgOff);
  const double full = peak(tagged, TReplayGainMode::rgOff);
  ASSERT_GT(full, 1000.0);
  EXPECT_NEAR(peak(tagged, TReplayGainMode::rgTrack) / full, 0.5, 0.01);
  EXPECT_NEAR(peak(tagged, TReplayGainMode::rgAlbum) / full, 0.5, 0.01) << "no album value: the track value";
  // Without tag texts, the LAME tag's value.
  ps.SetReplayGain(TReplayGainMode::rgOff);
  TFMODPlaySound probe(ps);
  probe.SetFileName(plain);
  probe.Open();
  const std::optional<double> lameGain = fmodx::StreamReplayGain(probe.Stream()).track;
  probe.Close();
  ASSERT_TRUE(lameGain.has_value());
  EXPECT_NEAR(peak(plain, TReplayGainMode::rgTrack) / peak(plain, TReplayGainMode::rgOff),
              std::pow(10.0, *lameGain / 20.0), 0.01);
}

}  // namespace

namespace {

TEST_F(FMODEngine, AnotherEnginesReinitialisationLeavesNoDanglingHandles) {
  const std::string a = dir.File("a.wav"), b = dir.File("b.wav");
  WriteLevelWav(a, 3000, 3000, 2.0);
  WriteLevelWav(b, 5000, 5000, 2.0);
  TFMODPlaySound first(ps);
  first.SetFileName(a);
  first.Open();
  first.Play();
  // Other settings: the library starts afresh and the first engine's sound is gone.
  ps.SetFMODSoftChannels(29);
  TFMODPlaySound second(ps);
  second.SetFileName(b);
  second.Open();
  second.Play();
  EXPECT_EQ(first.GetStatus(), TPSStatus::psClosed);
  first.Close();  // must not close the second engine's stream
  EXPECT_EQ(second.GetStatus(), TPSStatus::psPlaying);
  EXPECT_EQ(Heard(), std::make_pair(5000, 5000));
}

}  // namespace
