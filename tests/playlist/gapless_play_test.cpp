// Two halves of one sine tone, each encoded by lame, played one after the
// other from a playlist through the player and the sound library's recording
// output: the second half continues the first in the same output without a
// gap, sample for sample as each half plays alone, and the playlist moves on
// as when a song is started.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/playback/fmodplaysound.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"
#include "platform/testruntime.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"

namespace {

constexpr std::size_t kCut = 100000;  // no frame boundary of either half
constexpr std::size_t kTotal = 176400;
constexpr std::size_t kBlock = 1024;

class TNoCrossover final : public TVisPlaySoundLink {
public:
  TCrossover Crossover() const override { return mode; }
  void SetCrossover(TCrossover m) override { mode = m; }
  void ShowNoFile() override {}
  void ShowTitle(const std::string&) override {}
  void ShowPosition(std::uint32_t, std::uint32_t) override {}
  void Refresh() override {}
  void PlaySoundGone() override {}
  TCrossover mode = TCrossover::coNone;
};

class GaplessPlay : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("lame") || !testsupport::HaveProgram("sox")) GTEST_SKIP() << "lame/sox fehlt";
    fmodx::SetRecordingOutput(true);
    const std::string wav = dir.File("sine.wav");
    testsupport::WriteToneWav(wav, 44100, 2, static_cast<double>(kTotal) / 44100, 0.3);
    const std::string q = testsupport::ShellQuote(wav);
    ASSERT_TRUE(testsupport::RunChecked("sox " + q + " " + testsupport::ShellQuote(dir.File("a.wav")) + " trim 0s " +
                                        std::to_string(kCut) + "s"));
    ASSERT_TRUE(testsupport::RunChecked("sox " + q + " " + testsupport::ShellQuote(dir.File("b.wav")) + " trim " +
                                        std::to_string(kCut) + "s"));
    for (const char* half : {"a", "b"})
      ASSERT_TRUE(testsupport::RunChecked("lame --quiet -b 128 " + testsupport::ShellQuote(dir.File(std::string(half) + ".wav")) +
                                          " " + testsupport::ShellQuote(dir.File(std::string(half) + ".mp3"))));
    a = dir.File("a.mp3");
    b = dir.File("b.mp3");
    ps.SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_NOSOUND);
    ps.SetFMODSoftChannels(30);  // the library starts afresh on the recording output
    ps.SetVisPlaySound(&vis);
    list.SetPlaySound(&ps);
    list.AddFile(a);
    list.AddFile(b);
  }
  void TearDown() override {
    ps.SetVisPlaySound(nullptr);
    ps.Close();
    fmodx::SetRecordingOutput(false);
  }
  // Each half played alone, trimmed to its samples, one after the other.
  std::vector<std::int16_t> HalvesAlone() {
    std::vector<std::int16_t> all;
    for (const auto& [file, frames] : {std::pair{a, kCut}, std::pair{b, kTotal - kCut}}) {
      FSOUND_STREAM* s = FSOUND_Stream_OpenFile(file.c_str(), 0, 0);
      EXPECT_NE(s, nullptr);
      if (s == nullptr) return {};
      EXPECT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, s, nullptr, 0), 0);
      const std::vector<std::int16_t> pcm = fmodx::Record(frames);
      all.insert(all.end(), pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(2 * frames));
      FSOUND_Stream_Close(s);
    }
    return all;
  }
  // Records block by block while the test clock runs with the output.
  std::vector<std::int16_t> PlayThrough(std::size_t frames) {
    std::vector<std::int16_t> out;
    std::uint64_t clockMs = 0;
    for (std::size_t done = 0; done < frames; done += kBlock) {
      const std::vector<std::int16_t> block = fmodx::Record(kBlock);
      out.insert(out.end(), block.begin(), block.end());
      const std::uint64_t nowMs = (done + kBlock) * 1000 / 44100;
      runtime.Advance(static_cast<std::uint32_t>(nowMs - clockMs));
      clockMs = nowMs;
    }
    return out;
  }

  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
  TPlayList list{nullptr, messages};
  TNoCrossover vis;
  std::string a, b;
};

TEST_F(GaplessPlay, SecondHalfContinuesTheFirstWithoutAGap) {
  int started = 0, ended = 0;
  ps.OnPlayingStarted = [&](TComponent*) { ++started; };
  ps.OnReachedEndOfSong = [&](TComponent*) { ++ended; };
  ASSERT_TRUE(list.PlayEntry(0, false, false, true, true));
  const TPlaySoundContainer* engine = ps.Backend();
  ASSERT_NE(dynamic_cast<const TFMODPlaySound*>(engine), nullptr);
  // The first tick of the main timer queues the next song (the song is shorter than the lead).
  const std::vector<std::int16_t> played = PlayThrough(kTotal + 4 * kBlock);
  // The first song's end started the second; the second's end found nothing more.
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(started, 2);
  EXPECT_EQ(list.CurrentEntry(), b);
  EXPECT_EQ(list.History().Count(), 2);
  EXPECT_EQ(ps.FileName(), b);
  // The same engine plays on: the output was never restarted.
  EXPECT_EQ(ps.Backend(), engine);

  const std::vector<std::int16_t> alone = HalvesAlone();
  ASSERT_EQ(alone.size(), 2 * kTotal);
  int worst = 0;
  std::size_t where = 0;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    const int d = std::abs(played[i] - alone[i]);
    if (d > worst) worst = d, where = i / 2;
  }
  EXPECT_LE(worst, 2) << "at frame " << where;
  // Nothing after the second half's last sample, nothing left out before it.
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(2 * kTotal), played.end(),
                          [](std::int16_t v) { return v == 0; }));
  // Across the joint the tone runs on in step with the original: what remains
  // is the encoder's own error (a gap or a shift of one sample would cost
  // thousands per sample at this level).
  const testsupport::Bytes wav = testsupport::ReadAll(dir.File("sine.wav"));
  const auto error = [&](std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < from + 2048; ++i)
      sum += std::abs(played[2 * i] - static_cast<std::int16_t>(wav[44 + 4 * i] | (wav[45 + 4 * i] << 8)));
    return sum / 2048;
  };
  EXPECT_LT(error(kCut - 1024), 2 * error(kCut / 2) + 100) << "elsewhere " << error(kCut / 2);
}

TEST_F(GaplessPlay, QueuedSongIsDroppedWhenThePlayerStopsOrCrossesOver) {
  ASSERT_TRUE(list.PlayEntry(0, false, false, true, true));
  auto* engine = dynamic_cast<TFMODPlaySound*>(ps.Backend());
  ASSERT_NE(engine, nullptr);
  PlayThrough(16 * kBlock);  // past the main timer's first tick
  ASSERT_NE(engine->NextStream(), nullptr);
  // A stop before the end: nothing is heard afterwards, the playlist stays.
  ps.Stop();
  EXPECT_EQ(engine->NextStream(), nullptr);
  const std::vector<std::int16_t> after = PlayThrough(kTotal);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::int16_t v) { return v == 0; }));
  EXPECT_EQ(list.CurrentEntry(), a);

  // With crossovers on, the song's crossover zone takes the next song instead.
  vis.mode = TCrossover::coAutoChange;
  ps.SetFMODCrossoverTime(1000);
  ps.Play();
  PlayThrough(16 * kBlock);
  EXPECT_EQ(engine->NextStream(), nullptr);
}

}  // namespace
