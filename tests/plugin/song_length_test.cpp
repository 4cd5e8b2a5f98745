// Length and heard position: the length from a Xing or VBRI frame count, the
// size estimate without one (too short or too long, corrected by playing), and
// a position that follows what the device has played, never past the length.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "plugin/plugin_test_support.h"
#include "support/audiofiles.h"
#include "support/waitfor.h"

using namespace plugintest;
using namespace std::chrono_literals;

namespace {

constexpr double kFrameMs44 = 1152 * 1000.0 / 44100;

struct TLengthSongs {
  std::string Vbr;        // lame -V4 with its Xing header
  std::string Cbr;        // lame CBR with its Info header
  std::string Mpeg2;      // MPEG-2 (22.05 kHz) with an Info header
  std::string HighFirst;  // VBR without header, noise then silence: the estimate is too short
  std::string LowFirst;   // CBR behind a 100 kB ID3v2 tag: the estimate is too long
};

const TLengthSongs& LengthSongs() {
  static testsupport::TempDir dir;
  static const TLengthSongs songs = [] {
    TLengthSongs s;
    if (!HaveEncoders()) return s;
    s.Vbr = testsupport::EncodeMp3(dir, "vbr.mp3", "-V4", 44100, 2, 3.0);
    s.Cbr = testsupport::EncodeMp3(dir, "cbr.mp3", "-b 128", 44100, 2, 2.0);
    s.Mpeg2 = testsupport::EncodeMp3(dir, "mpeg2.mp3", "-m m -b 32", 22050, 1, 2.0);
    s.HighFirst = testsupport::EncodeNoiseThenSilence(dir, "highfirst.mp3", 0.8, 1.0);
    s.LowFirst = dir.File("lowfirst.mp3");
    testsupport::WriteBehindPaddedTag(testsupport::EncodeMp3(dir, "cbr-t.mp3", "-t -b 128", 44100, 2, 1.5), s.LowFirst, 100000);
    return s;
  }();
  return songs;
}

// Frames of the decoder's own output of the file.
double CoreFrames(const std::string& file, int samplesPerFrame) {
  return static_cast<double>(CorePcm(file).size()) / 4 / samplesPerFrame;
}

}  // namespace

#define NEED_LAME() \
  if (!HaveEncoders()) GTEST_SKIP() << "lame oder sox fehlt"

TEST(OxSongLength, HeaderFrameCountGivesTheLength) {
  NEED_LAME();
  const struct {
    std::string file;
    int samples;
    double frameMs;
  } cases[] = {{LengthSongs().Vbr, 1152, kFrameMs44},
               {LengthSongs().Cbr, 1152, kFrameMs44},
               {LengthSongs().Mpeg2, 576, 576 * 1000.0 / 22050}};
  for (const auto& c : cases) {
    TPlayer p = NewPlayer();
    OpenSong(p.get(), c.file, 3);
    const double expected = CoreFrames(c.file, c.samples) * c.frameMs;
    EXPECT_NEAR(Ox().GetSize(p.get()), expected, c.frameMs) << c.file;
  }
}

// Played through the callback output (as fast as the host takes it): every
// sample arrives, the position never passes the length, and once the song has
// ended the length is the true one.
TEST(OxSongLength, WrongEstimatesAreCorrectedByPlaying) {
  NEED_LAME();
  for (const std::string& file : {LengthSongs().HighFirst, LengthSongs().LowFirst}) {
    TPlayer p = NewPlayer();
    OXHANDLE h = p.get();
    TOutputSink sink;
    int beyond = 0;
    sink.OnData = [&] {
      if (Ox().GetPos(h) > Ox().GetSize(h)) ++beyond;
    };
    ASSERT_TRUE(Ox().SetOutCB(h, &TOutputSink::Data, &TOutputSink::Notify, &sink));
    OpenSong(h, file, 3);
    const double trueMs = CoreFrames(file, 1152) * kFrameMs44;
    const int estimate = Ox().GetSize(h);
    if (file == LengthSongs().HighFirst) {
      EXPECT_LT(estimate, trueMs - 300) << "the case needs an estimate that is too short";
    } else {
      EXPECT_GT(estimate, trueMs + 300) << "the case needs an estimate that is too long";
    }
    ASSERT_TRUE(Ox().Play(h));
    // The output closes just before the thread ends; the finished state is
    // then looked at without polling the mode (which would consume it).
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.NotifyCount() >= 2; })) << file;
    // The thread sets the measured length as it ends.
    testsupport::WaitFor([&] { return std::abs(Ox().GetSize(h) - trueMs) <= kFrameMs44; });
    EXPECT_NEAR(Ox().GetSize(h), trueMs, kFrameMs44) << file;
    EXPECT_EQ(Ox().GetPos(h), Ox().GetSize(h)) << file;
    ASSERT_TRUE(WaitForMode(h, 3, testsupport::kWaitLimit));
    EXPECT_EQ(beyond, 0) << file;
    EXPECT_EQ(sink.All(), CorePcm(file)) << file;
  }
}

// Every block the data tap shows a second time has been played by the device.
struct TPlayedTap {
  std::mutex Mutex;
  std::set<const void*> Queued;
  std::uint64_t PlayedBytes = 0;
  static std::uint8_t Data(const void* buffer, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t bytes, void* user) {
    auto* t = static_cast<TPlayedTap*>(user);
    std::lock_guard lock(t->Mutex);
    if (t->Queued.erase(buffer) > 0) {
      t->PlayedBytes += static_cast<std::uint64_t>(bytes);
    } else {
      t->Queued.insert(buffer);
    }
    return 1;
  }
  static std::uint8_t Notify(std::int32_t, void*) { return 1; }
  double PlayedMs() {
    std::lock_guard lock(Mutex);
    return static_cast<double>(PlayedBytes) / 4 / 44100 * 1000;
  }
};

// On the device the position is what has been heard: it stays between what
// the tap says has been played and one block more (the block playing now).
TEST(OxSongLength, PositionIsWhatTheDeviceHasPlayed) {
  NEED_LAME();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  TPlayedTap tap;
  ASSERT_TRUE(Ox().SetOutCB(h, &TPlayedTap::Data, &TPlayedTap::Notify, &tap));
  ASSERT_TRUE(Ox().UseOutCB(h, 1));
  constexpr int kBlockBytes = 4096;  // 23 ms at 44.1 kHz stereo
  constexpr double kBlockMs = kBlockBytes / 4 * 1000.0 / 44100;
  ASSERT_TRUE(Ox().SetBuffers(h, 16, kBlockBytes));
  OpenSong(h, LengthSongs().Vbr, 0);
  const int length = Ox().GetSize(h);
  ASSERT_TRUE(Ox().Play(h));
  int samples = 0, last = 0;
  while (Ox().GetPlayerMode(h) == 4) {
    const double before = tap.PlayedMs();
    const int pos = Ox().GetPos(h);
    const double after = tap.PlayedMs();
    if (pos < 0) break;
    EXPECT_GE(pos, before - 100.0);
    EXPECT_LE(pos, after + kBlockMs + 100.0);
    EXPECT_LE(pos, length);
    EXPECT_GE(pos, last) << "the heard position never goes back";
    last = pos;
    ++samples;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GT(samples, 20);
}
