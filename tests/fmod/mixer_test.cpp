// The mixer on the recording output: volumes and pans, the limiter, DSP units
// and the FFT unit, streams joined without a gap, modules.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fmod/fmodtestutil.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"
#include "support/trackerfiles.h"
#include "support/wavfiles.h"

using namespace fmodtest;
using testsupport::ShellQuote;

namespace {

using testsupport::WriteLevelWav;

// Level writes a WAVE with constant left and right values and opens it without looping. A failed
// open records a test failure and returns null.
class Mixer : public RecordingLibrary {
protected:
  FSOUND_STREAM* Level(const std::string& name, int left, int right, double seconds = 1.0) {
    const std::string file = dir.File(name);
    WriteLevelWav(file, left, right, seconds);
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(file.c_str(), FSOUND_LOOP_OFF, 0);
    EXPECT_NE(s, nullptr);
    return s;
  }
  testsupport::TempDir dir;
};

// Both streams start paused (last argument 1) so that pan and volume are set before the first
// recorded block. The single FSOUND_ALL unpause starts them together.
TEST_F(Mixer, ChannelsAreSummedWithTheirVolumeAndPan) {
  FSOUND_STREAM* a = Level("a.wav", 8000, 0);
  FSOUND_STREAM* b = Level("b.wav", 0, 6000);
  const int ca = FSOUND_Stream_PlayEx(FSOUND_FREE, a, nullptr, 1);
  const int cb = FSOUND_Stream_PlayEx(FSOUND_FREE, b, nullptr, 1);
  ASSERT_NE(ca, cb);
  FSOUND_SetPan(ca, FSOUND_STEREOPAN);
  FSOUND_SetPan(cb, FSOUND_STEREOPAN);
  FSOUND_SetVolume(ca, 128);
  FSOUND_SetPaused(FSOUND_ALL, 0);
  std::vector<std::int16_t> out = fmodx::Record(1024);
  // Volume 128 of 255 scales 8000 to 8000 * 128 / 255 = 4015.7, rounded to 4016.
  EXPECT_EQ(out[0], std::lrint(8000 * 128 / 255.0));
  // b keeps its default volume, so its 6000 arrives unchanged.
  EXPECT_EQ(out[1], 6000);
  // Pan 0 is the left side only: the right channel of b disappears.
  FSOUND_SetPan(cb, 0);
  out = fmodx::Record(1024);
  EXPECT_EQ(out[1], 0);
  FSOUND_SetPaused(ca, 1);
  FSOUND_SetPan(cb, FSOUND_STEREOPAN);
  out = fmodx::Record(1024);
  EXPECT_EQ(out[0], 0) << "paused";
  EXPECT_EQ(out[1], 6000);
  // The paused channel still counts as playing.
  EXPECT_EQ(FSOUND_GetChannelsPlaying(), 2);
}

// Each side sums to ±60000. A wrapped 16-bit sum would give -5536 on the left, so every frame must
// stay at or beyond ±30000.
TEST_F(Mixer, SumsBeyondFullScaleAreLimitedNotWrapped) {
  FSOUND_STREAM* a = Level("a.wav", 30000, -30000);
  FSOUND_STREAM* b = Level("b.wav", 30000, -30000);
  FSOUND_Stream_PlayEx(FSOUND_FREE, a, nullptr, 0);
  FSOUND_Stream_PlayEx(FSOUND_FREE, b, nullptr, 0);
  const std::vector<std::int16_t> out = fmodx::Record(4096);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    ASSERT_GE(out[i], 30000) << i;
    ASSERT_LE(out[i + 1], -30000) << i;
  }
}

// calls logs the order of unit callbacks (1 for Watch, 2 for Silence), and length keeps the frame
// count last passed.
struct TUnitLog {
  std::vector<int> calls;
  int length = 0;
};

// Zeroes length stereo frames of 16-bit samples in place and hands the same buffer on as the
// unit's output.
void* Silence(void*, void* buffer, int length, void* user) {
  auto* log = static_cast<TUnitLog*>(user);
  log->calls.push_back(2);
  log->length = length;
  std::fill_n(static_cast<std::int16_t*>(buffer), 2 * length, std::int16_t{0});
  return buffer;
}

// Only logs its call and passes the buffer through untouched.
void* Watch(void*, void* buffer, int, void* user) {
  static_cast<TUnitLog*>(user)->calls.push_back(1);
  return buffer;
}

TEST_F(Mixer, DspUnitsRunByPriorityAndFftUnitMeasuresTheMix) {
  // A 440 Hz sine at half scale lands on bin 440 / (44100 / 1024) ≈ 10.2.
  const std::string file = dir.File("sine.wav");
  testsupport::WriteToneWav(file, 44100, 1, 1.0, 0.5);
  FSOUND_STREAM* s = FSOUND_Stream_OpenFile(file.c_str(), 0, 0);
  ASSERT_NE(s, nullptr);
  FSOUND_DSPUNIT* fft = FSOUND_DSP_GetFFTUnit();
  ASSERT_NE(fft, nullptr);
  // The DSP block is 1024 frames, and the total buffer holds a whole number of blocks.
  EXPECT_EQ(FSOUND_DSP_GetBufferLength(), 1024);
  EXPECT_EQ(FSOUND_DSP_GetBufferLengthTotal() % 1024, 0);
  FSOUND_Stream_PlayEx(FSOUND_FREE, s, nullptr, 0);
  fmodx::Record(1024);
  EXPECT_EQ(FSOUND_DSP_GetSpectrum()[10], 0.0f) << "off until switched on";
  FSOUND_DSP_SetActive(fft, 1);
  fmodx::Record(1024);
  const float* bins = FSOUND_DSP_GetSpectrum();
  // Only the first 512 bins, half the 1024-point block, are searched.
  const int peak = static_cast<int>(std::max_element(bins, bins + 512) - bins);
  EXPECT_EQ(peak, 10);
  // The tone sits between bins 10 and 11 (at 10.2), so its energy is split and the sum of both is
  // checked.
  EXPECT_GT(bins[10] + bins[11], 0.35f);
  EXPECT_LT(bins[10], 0.55f);
  EXPECT_LT(bins[200], 0.01f);

  TUnitLog log;
  // The priorities put Watch (303) before Silence (500), so Watch still sees the signal before it
  // is zeroed.
  FSOUND_DSPUNIT* late = FSOUND_DSP_Create(Silence, 500, &log);
  FSOUND_DSPUNIT* early = FSOUND_DSP_Create(Watch, 303, &log);
  FSOUND_DSP_SetActive(late, 1);
  FSOUND_DSP_SetActive(early, 1);
  const std::vector<std::int16_t> out = fmodx::Record(1024);
  // Units run in ascending priority, not in creation or activation order.
  EXPECT_EQ(log.calls, (std::vector<int>{1, 2}));
  // Each unit receives the whole 1024-frame block.
  EXPECT_EQ(log.length, 1024);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; }));
  // The spectrum (priority 900) saw the silenced block.
  EXPECT_LT(FSOUND_DSP_GetSpectrum()[10], 0.001f);
  FSOUND_DSP_Free(late);
  FSOUND_DSP_Free(early);
}

TEST_F(Mixer, LameEncodedHalvesJoinWithoutGap) {
  if (!testsupport::HaveProgram("lame") || !testsupport::HaveProgram("sox")) GTEST_SKIP() << "lame/sox fehlt";
  // One sine, whole and cut in two at a point that is no frame boundary.
  const std::string wav = dir.File("sine.wav"), a = dir.File("a.wav"), b = dir.File("b.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 4.0, 0.3);
  // 100000 is no multiple of the 1152-sample frame (86.8 frames), so the joint falls inside a
  // frame.
  ASSERT_TRUE(testsupport::RunChecked("sox " + ShellQuote(wav) + " " + ShellQuote(a) + " trim 0s 100000s"));
  ASSERT_TRUE(testsupport::RunChecked("sox " + ShellQuote(wav) + " " + ShellQuote(b) + " trim 100000s"));
  for (const std::string& f : {wav, a, b})
    ASSERT_TRUE(testsupport::RunChecked("lame --quiet -b 192 " + ShellQuote(f) + " " + ShellQuote(f + ".mp3")));
  FSOUND_STREAM* first = FSOUND_Stream_OpenFile((a + ".mp3").c_str(), 0, 0);
  FSOUND_STREAM* second = FSOUND_Stream_OpenFile((b + ".mp3").c_str(), 0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The first half's length is 100000 * 1000 / 44100 = 2267 ms in integer division.
  EXPECT_EQ(FSOUND_Stream_GetLengthMs(first), 100000 * 1000 / 44100);
  ASSERT_TRUE(fmodx::StreamSetNext(first, second));
  // 176400 frames is the full 4 s, so the recording runs across the joint and well into the second
  // half.
  const std::vector<std::int16_t> joined = PlayAndRecord(first, 176400);
  // The second half took over the channel and runs on.
  EXPECT_EQ(fmodx::StreamChannel(first), -1);
  EXPECT_GE(fmodx::StreamChannel(second), 0);
  // The second stream has played 176400 - 100000 = 76400 frames, which is 1732 ms.
  EXPECT_EQ(FSOUND_Stream_GetTime(second), (176400 - 100000) * 1000 / 44100);
  const testsupport::Bytes bytes = testsupport::ReadAll(wav);
  // The 44 bytes skipped are the WAVE header, and the rest is read as little-endian samples.
  std::vector<std::int16_t> original((bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < original.size(); ++i)
    original[i] = static_cast<std::int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8));
  // Both sides of the joint lie in step with the original: the best alignment
  // is no shift (one sample off would cost about 600 per sample at this pitch;
  // what remains is the encoder's own error).
  const auto error = [&](int from, int lag) {
    double sum = 0;
    for (int i = from; i < from + 2048; ++i) sum += std::abs(joined[2 * i] - original[2 * (i + lag)]);
    return sum / 2048;
  };
  // One window ends just before the joint (97500 to 99547) and one starts after it (from 100500).
  for (int from : {100000 - 2500, 100000 + 500}) {
    int best = -40;
    for (int lag = -40; lag <= 40; ++lag)
      if (error(from, lag) < error(from, best)) best = lag;
    EXPECT_EQ(best, 0) << "window at " << from;
    EXPECT_LT(error(from, 0), 300.0) << "window at " << from;
  }
}

TEST_F(Mixer, ModulesReportOrdersRowsAndPatternLengths) {
  const std::string xm = dir.File("t.xm");
  // Two patterns of 64 and 32 rows, played in the order 0, 1, 0. Index 3 therefore names no
  // pattern and reports -1.
  testsupport::WriteXm(xm, {64, 32}, {0, 1, 0});
  FMUSIC_MODULE* mod = FMUSIC_LoadSong(xm.c_str());
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(FMUSIC_GetType(mod), FMUSIC_TYPE_XM);
  EXPECT_EQ(FMUSIC_GetNumOrders(mod), 3);
  EXPECT_EQ(FMUSIC_GetPatternLength(mod, 0), 64);
  EXPECT_EQ(FMUSIC_GetPatternLength(mod, 1), 32);
  EXPECT_EQ(FMUSIC_GetPatternLength(mod, 3), -1);
  EXPECT_EQ(FMUSIC_IsPlaying(mod), 0);
  ASSERT_TRUE(FMUSIC_PlaySong(mod));
  EXPECT_EQ(FMUSIC_GetOrder(mod), 0);
  // 6 ticks of 20 ms per row at 125 BPM: 24 rows take 2.88 s.
  fmodx::Record(static_cast<std::size_t>(44100 * 2.9));
  EXPECT_EQ(FMUSIC_GetRow(mod), 24);
  // Jumping to order 1 restarts at its first row.
  ASSERT_TRUE(FMUSIC_SetOrder(mod, 1));
  EXPECT_EQ(FMUSIC_GetOrder(mod), 1);
  EXPECT_EQ(FMUSIC_GetRow(mod), 0);
  EXPECT_TRUE(FMUSIC_SetPaused(mod, 1));
  EXPECT_EQ(FMUSIC_GetPaused(mod), 1);
  // A master volume of 257 is refused.
  EXPECT_FALSE(FMUSIC_SetMasterVolume(mod, 257));
  EXPECT_TRUE(FMUSIC_StopSong(mod));
  EXPECT_EQ(FMUSIC_IsPlaying(mod), 0);
  EXPECT_TRUE(FMUSIC_FreeSong(mod));
  // Other files are no modules.
  EXPECT_EQ(FMUSIC_LoadSong(testsupport::ToneWav(44100, 2, 1.0).c_str()), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_FILE_FORMAT);
}

}  // namespace
