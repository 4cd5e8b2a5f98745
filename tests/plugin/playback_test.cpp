// Playback on the audio device (the null device where there is no sound card):
// real-time pacing, pause, seeking, stop, volume and the buffered output.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "plugin/plugin_test_support.h"
#include "support/waitfor.h"

using namespace plugintest;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

#define NEED_SONGS() \
  if (!HaveEncoders()) GTEST_SKIP() << "lame, twolame oder sox fehlt"

namespace {

double MsSince(TClock::time_point t) {
  return std::chrono::duration<double, std::milli>(TClock::now() - t).count();
}

using testsupport::WaitFor;

// The heard position once it has stood still for 200 ms (what the device
// held has played); -1 when it still moves after 30 s.
int PositionAtRest(OXHANDLE h) {
  int last = Ox().GetPos(h);
  for (const auto end = TClock::now() + 30s; TClock::now() < end;) {
    std::this_thread::sleep_for(200ms);
    const int now = Ox().GetPos(h);
    if (now == last) return now;
    last = now;
  }
  return -1;
}

}  // namespace

TEST(OxPlayback, WaveOutTakesAtLeastTheSongsLength) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  OpenSong(h, Songs().Long44, 0);
  const int length = Ox().GetSize(h);
  EXPECT_NEAR(length, 4000, 60);
  const auto start = TClock::now();
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(WaitForMode(h, 3, 30s));
  // The end is reported once the last sample has been heard.
  EXPECT_GE(MsSince(start), length - 30.0);
  EXPECT_EQ(Ox().LastError(h), 0);
}

TEST(OxPlayback, WaveOutHalvesRatesAbove47999) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  TOutputSink sink;
  ASSERT_TRUE(Ox().SetOutCB(h, &TOutputSink::Data, &TOutputSink::Notify, &sink));
  ASSERT_TRUE(Ox().UseOutCB(h, 1));
  OpenSong(h, Songs().Rate48, 0);
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(WaitForMode(h, 3, 30s));
  EXPECT_EQ(sink.Rate, 24000);
  EXPECT_EQ(sink.Notifies, (std::vector<int>{1, 0}));
  // The tap sees each block when it is queued and again when it has played.
  const Bytes expected = CorePcm(Songs().Rate48, true);
  std::size_t at = 0;
  std::vector<const Bytes*> seen;
  for (const Bytes& b : sink.Blocks) {
    if (at + b.size() <= expected.size() &&
        std::equal(b.begin(), b.end(), expected.begin() + static_cast<std::ptrdiff_t>(at))) {
      at += b.size();
      seen.push_back(&b);
      continue;
    }
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Bytes* s) { return *s == b; }));
  }
  EXPECT_EQ(at, expected.size());
  EXPECT_EQ(sink.Blocks.size(), 2 * seen.size());
}

TEST(OxPlayback, PauseHoldsThePositionAndResumeGoesOn) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  OpenSong(h, Songs().Long44, 0);
  ASSERT_TRUE(Ox().Play(h));
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(Ox().LastError(h), 0);
  ASSERT_TRUE(Ox().Pause(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 5);
  ASSERT_TRUE(Ox().Pause(h));  // paused again: still fine
  // What was queued still plays (8 x 16384 bytes, 743 ms); then the heard
  // position holds.
  std::this_thread::sleep_for(1200ms);
  const int held = PositionAtRest(h);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(Ox().GetPos(h), held);
  ASSERT_TRUE(Ox().Resume(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 4);
  EXPECT_TRUE(WaitFor([&] { return Ox().GetPos(h) > held; }));
  // Stop while playing: mode 1, error 0, and a fresh start on the same input.
  ASSERT_TRUE(Ox().Stop(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 1);
  EXPECT_EQ(Ox().LastError(h), 0);
  ASSERT_TRUE(Ox().InitStream(h));
  const auto restart = TClock::now();
  ASSERT_TRUE(Ox().Play(h));
  std::this_thread::sleep_for(100ms);
  // Heard from the start: no further than the time since the new start (and
  // a block of the device).
  EXPECT_LE(Ox().GetPos(h), MsSince(restart) + 500.0);
  // Close from the paused state stops the thread.
  ASSERT_TRUE(Ox().Pause(h));
  ASSERT_TRUE(Ox().Close(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 0);
}

TEST(OxPlayback, SeeksInsideAndBeyondTheEnd) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  OpenSong(h, Songs().Long44, 0);
  ASSERT_TRUE(Ox().Play(h));
  std::this_thread::sleep_for(200ms);
  // The heard position starts at the target and moves with the device.
  // At most what the device queue holds beyond the target, plus the time since.
  constexpr double kQueueMs = 1000;
  auto seek = TClock::now();
  ASSERT_TRUE(Ox().SetPos(h, 3000));
  EXPECT_GE(Ox().GetPos(h), 2970);
  EXPECT_LE(Ox().GetPos(h), 3000 + kQueueMs + MsSince(seek));
  seek = TClock::now();
  ASSERT_TRUE(Ox().SetPos(h, 500));
  const int after = Ox().GetPos(h);
  EXPECT_GE(after, 470);
  EXPECT_LE(after, 500 + kQueueMs + MsSince(seek));
  // Past the end: refused, and playback goes on from where it was.
  EXPECT_FALSE(Ox().SetPos(h, 60000));
  EXPECT_EQ(Ox().GetPlayerMode(h), 4);
  EXPECT_GE(Ox().GetPos(h), after);
  // Seeking while paused answers too.
  ASSERT_TRUE(Ox().Pause(h));
  ASSERT_TRUE(Ox().SetPos(h, 2000));
  EXPECT_NEAR(Ox().GetPos(h), 2000, 120);  // paused: only the warm-up frames are read
  ASSERT_TRUE(Ox().Resume(h));
  ASSERT_TRUE(Ox().Stop(h));
}

TEST(OxPlayback, SeekNearTheEndNeverLeavesTheCallerWaiting) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  OpenSong(h, Songs().Mpeg2, 0);
  ASSERT_TRUE(Ox().Play(h));
  // Keep asking for positions until the song has ended; every call must come
  // back although the thread ends in between. (A refused seek does not hold
  // playback up, so the song ends on time.)
  auto seeking = std::async(std::launch::async, [&] {
    int calls = 0;
    for (; Ox().GetPlayerMode(h) == 4; ++calls) Ox().SetPos(h, 60000);
    return calls;
  });
  ASSERT_EQ(seeking.wait_for(60s), std::future_status::ready);
  EXPECT_GT(seeking.get(), 0);
  EXPECT_FALSE(Ox().SetPos(h, 100));
}

TEST(OxPlayback, VolumePerOutputMode) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  OpenSong(h, Songs().Plain44, 0);
  std::uint8_t separate = 0;
  ASSERT_TRUE(Ox().CanSetVolume(h, &separate));
  EXPECT_EQ(separate, 1);
  ASSERT_TRUE(Ox().Play(h));
  const std::uint32_t volume = 0x40008000u;
  ASSERT_TRUE(Ox().SetVolume(h, volume));
  std::uint32_t back = 0;
  ASSERT_TRUE(Ox().GetVolume(h, &back));
  EXPECT_EQ(back, volume);
  ASSERT_TRUE(Ox().Stop(h));

  // Files and callbacks have no volume.
  ASSERT_TRUE(Ox().SetOutputMode(h, 1));
  EXPECT_FALSE(Ox().CanSetVolume(h, &separate));
  EXPECT_FALSE(Ox().SetVolume(h, volume));
  // The buffered output: only while its buffer is open.
  ASSERT_TRUE(Ox().SetOutputMode(h, 2));
  EXPECT_TRUE(Ox().CanSetVolume(h, &separate));
  EXPECT_EQ(separate, 0);
  EXPECT_FALSE(Ox().SetVolume(h, volume));
  EXPECT_EQ(Ox().LastError(h), 2);
}

TEST(OxPlayback, BufferedOutputPlaysToTheEndInRealTime) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  TOutputSink sink;
  ASSERT_TRUE(Ox().SetOutCB(h, &TOutputSink::Data, &TOutputSink::Notify, &sink));
  ASSERT_TRUE(Ox().UseOutCB(h, 1));
  OpenSong(h, Songs().Mpeg2, 2);
  const auto start = TClock::now();
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(Ox().SetVolume(h, 0x80008000u));
  std::uint32_t back = 0;
  ASSERT_TRUE(Ox().GetVolume(h, &back));
  EXPECT_NEAR(static_cast<double>(back & 0xFFFF), 0x8000, 40);
  EXPECT_EQ(back & 0xFFFF, back >> 16);
  ASSERT_TRUE(WaitForMode(h, 3, 30s));
  EXPECT_GT(MsSince(start), 1900.0);
  EXPECT_EQ(Ox().LastError(h), 0);
  EXPECT_EQ(sink.All(), CorePcm(Songs().Mpeg2));  // each block once, before it is queued
  EXPECT_EQ(sink.Rate, 22050);
}
