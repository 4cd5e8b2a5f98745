/*
 * Exercises TAudioDevice through the null output. With a TManualAudioClock, blocks finish only
 * when the test advances the clock, so ids, positions and Drain can be checked to the millisecond;
 * the steady-clock case checks real durations. Finished ids are fetched with WaitFinished and
 * TakeFinished, or handed to a callback on the device thread when one is given. Further cases
 * cover Reset, Close, partial frames, queueing from several threads, and a backend that throws,
 * whose error then stays with the device.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audiodevice.h"
#include "platform/audiooutput.h"
#include "platform/testaudioclock.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Ids = std::vector<TAudioDevice::TBlockId>;

// 8 kHz mono 16-bit: 16 bytes per millisecond.
const TAudioFormat kFormat{8000, 1, 16};

// At 8 kHz mono 16-bit a frame is 2 bytes and a millisecond is 8 frames, so Silence(50) is 800
// bytes and 400 frames.
std::vector<std::uint8_t> Silence(int ms) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(ms) * 16, 0);
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls in 50 ms waits until `count` ids have arrived or the timeout passes, and returns whatever
// it has; a short result then shows up as a mismatch in the caller's EXPECT.
Ids CollectAll(TAudioDevice& device, std::size_t count, int timeoutMs = 3000) {
  Ids all;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (all.size() < count && Clock::now() < deadline) {
    device.WaitFinished(50);
    for (auto id : device.TakeFinished()) all.push_back(id);
  }
  return all;
}

// Lets the device thread catch up with the clock (real time, bounded by a
// generous timeout: the device works as soon as it gets the processor).
bool Settles(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(NullAudioDevice, PlaysByItsClockAndReportsBlocksInOrder) {
  TManualAudioClock clock;
  auto device = OpenNullOutput(kFormat, clock);
  Ids queued;
  // Ids start at 1 and rise by one per queued block.
  for (int i = 0; i < 10; ++i) queued.push_back(device->Queue(Silence(50)));
  EXPECT_EQ(queued.front(), 1u);
  EXPECT_EQ(device->QueuedCount(), 10u);
  // At 249 ms blocks 1 to 4 have ended (at 50, 100, 150 and 200 ms), while block 5 needs until 250
  // ms; Position is 249 × 8 = 1992 frames.
  clock.Advance(249ms);
  const Ids first = CollectAll(*device, 4);
  EXPECT_EQ(first, Ids(queued.begin(), queued.begin() + 4));
  // The pause gives the device thread time to act, so an early finish of block 5 would be caught.
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(device->TakeFinished().empty()) << "the fifth block lacks a millisecond";
  EXPECT_EQ(device->Position(), 249u * 8);
  // 249 + 251 = 500 ms = 10 × 50 ms, so every block is done and Position is 10 × 400 = 4000
  // frames.
  clock.Advance(251ms);
  const Ids rest = CollectAll(*device, 6);
  EXPECT_EQ(rest, Ids(queued.begin() + 4, queued.end()));
  EXPECT_EQ(device->QueuedCount(), 0u);
  EXPECT_EQ(device->Position(), 10u * 50 * 8);
}

TEST(NullAudioDevice, ResetDropsQueuedBlocksAndReportsThemDone) {
  TManualAudioClock clock;
  auto device = OpenNullOutput(kFormat, clock);
  Ids queued;
  for (int i = 0; i < 10; ++i) queued.push_back(device->Queue(Silence(100)));
  // After 120 ms the first 100 ms block is done and the second is part played, leaving 9 queued;
  // Settles waits for the device thread to get there.
  clock.Advance(120ms);
  ASSERT_TRUE(Settles([&] { return device->QueuedCount() == 9; }));
  device->Reset();
  // Reset reports all ten ids in queue order: the finished first one not yet taken plus the nine
  // it dropped.
  EXPECT_EQ(device->TakeFinished(), queued);
  EXPECT_EQ(device->QueuedCount(), 0u);
  EXPECT_EQ(device->Position(), 0u);
  // The device plays on after a reset, from the clock's now.
  const auto next = device->Queue(Silence(20));
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(device->TakeFinished().empty());
  // Play restarts at the clock's 120 ms, so the 20 ms block ends only once the clock reaches 140
  // ms.
  clock.Advance(20ms);
  EXPECT_EQ(CollectAll(*device, 1), Ids{next});
  EXPECT_EQ(device->Position(), 20u * 8);
}

TEST(NullAudioDevice, DrainWaitsUntilEverythingIsPlayed) {
  TManualAudioClock clock;
  auto device = OpenNullOutput(kFormat, clock);
  for (int i = 0; i < 3; ++i) device->Queue(Silence(50));
  std::atomic<bool> drained{false};
  std::thread drainer([&] {
    device->Drain();
    drained = true;
  });
  // 149 of the 150 ms the three blocks need, so Drain must still be waiting.
  clock.Advance(149ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(drained) << "a millisecond is still to be heard";
  clock.Advance(1ms);
  drainer.join();
  EXPECT_EQ(device->QueuedCount(), 0u);
  EXPECT_EQ(device->TakeFinished().size(), 3u);
  device->Drain();  // nothing queued: returns at once
}

// The steady clock: a block takes at least its own duration.
TEST(NullAudioDevice, RealTimeBlocksTakeTheirDuration) {
  auto device = OpenNullOutput(kFormat);
  const auto start = Clock::now();
  for (int i = 0; i < 3; ++i) device->Queue(Silence(50));
  device->Drain();
  // 149 rather than 150 leaves room for MsSince cutting off a part millisecond; Position is 3 ×
  // 400 = 1200 frames.
  EXPECT_GE(MsSince(start), 149);
  EXPECT_EQ(device->Position(), 150u * 8);
}

TEST(NullAudioDevice, VolumeRoundTripsThroughSoftVolume) {
  auto stereo = OpenNullOutput({44100, 2, 16});
  bool separate = false;
  EXPECT_TRUE(stereo->CanSetVolume(separate));
  EXPECT_TRUE(separate);
  std::uint32_t volume = 0;
  ASSERT_TRUE(stereo->GetVolume(volume));
  // A fresh device starts with every volume bit set, and GetVolume returns exactly the value set,
  // e.g. 0x1234ABCD.
  EXPECT_EQ(volume, 0xFFFFFFFFu);
  EXPECT_TRUE(stereo->SetVolume(0x1234ABCDu));
  ASSERT_TRUE(stereo->GetVolume(volume));
  EXPECT_EQ(volume, 0x1234ABCDu);

  auto mono = OpenNullOutput({22050, 1, 8});
  EXPECT_TRUE(mono->CanSetVolume(separate));
  // A single channel cannot be set separately.
  EXPECT_FALSE(separate);
}

TEST(NullAudioDevice, CallbackGetsIdsOnTheDeviceThread) {
  std::mutex m;
  Ids seen;
  std::vector<std::thread::id> threads;
  std::string refusal;
  std::unique_ptr<TAudioDevice> device;
  std::atomic<bool> requeued{false};
  device = OpenNullOutput(kFormat, [&](TAudioDevice::TBlockId id) {
    {
      std::lock_guard lock(m);
      seen.push_back(id);
      threads.push_back(std::this_thread::get_id());
    }
    if (id == 1) {
      try {
        // Reset from inside the callback must throw; its message is kept and checked at the end.
        device->Reset();
      } catch (const EAudioException& e) {
        std::lock_guard lock(m);
        refusal = e.what();
      }
      device->Queue(Silence(10));  // queueing from the callback is allowed
      requeued = true;
    }
  });
  device->Queue(Silence(10));
  device->Queue(Silence(10));
  // As the ASSERT on requeued shows, the first Drain returns only after the callback for block 1
  // has run; the second Drain then waits for block 3, queued from that callback.
  device->Drain();
  ASSERT_TRUE(requeued);
  device->Drain();
  // With a callback the ids go to it and none are kept for TakeFinished.
  EXPECT_TRUE(device->TakeFinished().empty());
  std::lock_guard lock(m);
  // Ids 1 and 2 come from the test thread, id 3 from the callback.
  EXPECT_EQ(seen, (Ids{1, 2, 3}));
  for (auto t : threads) EXPECT_NE(t, std::this_thread::get_id());
  EXPECT_NE(refusal.find("nicht erlaubt"), std::string::npos);
}

TEST(NullAudioDevice, RefusesPartialFramesAndUseAfterClose) {
  auto device = OpenNullOutput({44100, 2, 16});
  try {
    // 44100 Hz stereo 16-bit frames are 4 bytes each, so 6 bytes leave half a frame.
    device->Queue(std::vector<std::uint8_t>(6));
    FAIL() << "partial frame accepted";
  } catch (const EAudioException& e) {
    EXPECT_NE(std::string(e.what()).find("Blockausrichtung von 4 Bytes"), std::string::npos);
  }
  const auto id = device->Queue(std::vector<std::uint8_t>{});  // empty blocks are fine
  device->Queue(std::vector<std::uint8_t>(44100 * 4));         // one second
  device->Close();
  EXPECT_FALSE(device->IsOpen());
  const Ids done = device->TakeFinished();  // Close reports the dropped block too
  // Close drops the unplayed one-second block and reports both ids, which are consecutive.
  EXPECT_EQ(done, (Ids{id, id + 1}));
  EXPECT_THROW(device->Queue(std::vector<std::uint8_t>(4)), EAudioException);
  EXPECT_THROW(device->Drain(), EAudioException);
  device->Reset();  // harmless after Close
  device->Close();
}

TEST(NullAudioDevice, ManyThreadsQueueAndPollWithoutLosingIds) {
  auto device = OpenNullOutput({48000, 2, 16});
  // 4 threads × 25 blocks = 100 blocks, each 48 frames × 4 bytes, that is 1 ms at 48 kHz.
  constexpr int kThreads = 4, kBlocks = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kBlocks; ++i) {
        device->Queue(std::vector<std::uint8_t>(48 * 4));  // 1 ms
        (void)device->Position();
        std::uint32_t v;
        device->SetVolume(0x80008000u);
        device->GetVolume(v);
      }
    });
  }
  for (auto& w : writers) w.join();
  Ids all = CollectAll(*device, kThreads * kBlocks);
  ASSERT_EQ(all.size(), std::size_t{kThreads * kBlocks});
  // Whichever thread queued them, ids run 1 to 100 with no gap or repeat and are reported in id
  // order.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i + 1);
}

// An output that fails on its second block, once the gate is open.
class FailingBackend final : public TAudioBackend {
public:
  explicit FailingBackend(const std::atomic<bool>& gate) : gate_(gate) {}
  // Every Play waits for the gate, so all five blocks are queued before any is played; the second
  // Play throws.
  void Play(std::span<const std::uint8_t>) override {
    while (!gate_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (++plays_ == 2) throw EAudioException("Schreibfehler am Testgerät.");
  }
  void Interrupt() override {}
  void Discard() override {}
  void Finish() override {}
  std::uint64_t PlayedFrames() const override { return 0; }
  // Reporting no volume control makes CanSetVolume and SetVolume return false.
  TAudioVolumeControl VolumeControl(bool& separate) const override {
    separate = false;
    return TAudioVolumeControl::vcNone;
  }
  std::string Description() const override { return "Test"; }

private:
  const std::atomic<bool>& gate_;
  std::atomic<int> plays_{0};
};

TEST(AudioDevice, FailingOutputReportsEveryBlockDoneAndItsError) {
  const TAudioFormat format{8000, 1, 8};
  std::atomic<bool> gate{false};
  TAudioDevice device(std::make_unique<FailingBackend>(gate), format);
  bool separate = true;
  EXPECT_FALSE(device.CanSetVolume(separate));
  EXPECT_FALSE(separate);
  EXPECT_FALSE(device.SetVolume(0));
  Ids queued;
  for (int i = 0; i < 5; ++i) queued.push_back(device.Queue(std::vector<std::uint8_t>(8)));
  gate = true;
  // Drain rethrows the backend's error.
  EXPECT_THROW(device.Drain(), EAudioException);
  // All five ids are reported finished, including those after the failing block.
  EXPECT_EQ(CollectAll(device, 5), queued);
  EXPECT_EQ(device.Error(), "Schreibfehler am Testgerät.");
  try {
    // Any later Queue throws with the same text that Error() returns.
    device.Queue(std::vector<std::uint8_t>(8));
    FAIL() << "queued on a failed device";
  } catch (const EAudioException& e) {
    EXPECT_STREQ(e.what(), "Schreibfehler am Testgerät.");
  }
}

}  // namespace
