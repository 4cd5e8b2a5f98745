// The shared block between the programs, the display's enabling rules, the
// collection into ring and block, and the drawing thread's frames.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "core/playback/fmodplaysound.h"
#include "core/playback/playsound.h"
#include "core/spectrum/dspcollect.h"
#include "core/spectrum/dspdraw.h"
#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"
#include "platform/testruntime.h"
#include "support/recordinglibrary.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/sharedmemory.h"
#include "support/wavfiles.h"
#include "support/waitfor.h"

namespace {

// ObjectName is the name the block is opened under with shm_open, as the child in the next test
// does, so on Linux it shows as a file under /dev/shm. That lets stat, chmod and exists check the
// block's mode, size and removal.
std::string ShmPath(const TSharedMemory& block) { return "/dev/shm" + block.ObjectName(); }

TEST(SharedMemory, OwnerOnlyBlockIsMappedByNameAndIdAndGoneAfterRelease) {
  std::unique_ptr<TSharedMemory> block = CreateUniqueSharedMemory(kDSPSharedName, kDSPSharedSize);
  ASSERT_GE(block->Id(), 0);
  struct stat st {};
  ASSERT_EQ(stat(ShmPath(*block).c_str(), &st), 0);
  // Only the owner may read and write; the group and other bits must all be clear.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kDSPSharedSize));
  // A second block of the same name gets another identifier.
  std::unique_ptr<TSharedMemory> other = CreateUniqueSharedMemory(kDSPSharedName, kDSPSharedSize);
  EXPECT_NE(other->Id(), block->Id());

  std::unique_ptr<TSharedMemory> seen = AccessSharedMemory(kDSPSharedName, block->Id(), kDSPSharedSize);
  // A byte written through the owner's mapping is read back through the second mapping, which
  // shows both map the same memory.
  static_cast<char*>(block->Data())[kDSPIndexOffset] = 7;
  EXPECT_EQ(static_cast<char*>(seen->Data())[kDSPIndexOffset], 7);
  EXPECT_FALSE(seen->Owner());

  // Expects AccessSharedMemory to throw ESharedMemoryException with a message that contains
  // reason; returning normally counts as a failure.
  const auto refused = [&](std::int32_t id, std::size_t size, const char* reason) {
    try {
      AccessSharedMemory(kDSPSharedName, id, size);
      ADD_FAILURE() << "nicht abgelehnt: " << reason;
    } catch (const ESharedMemoryException& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  };
  // A size that differs from the block's real size by just one byte must still be refused.
  refused(block->Id(), kDSPSharedSize - 1, "Größe 67594 statt 67593");
  // Flipping the lowest bit gives an identifier that the test expects no open block to have.
  refused(block->Id() ^ 1, kDSPSharedSize, "kann nicht geöffnet werden");
  // A block others may read is not trusted.
  ASSERT_EQ(chmod(ShmPath(*other).c_str(), 0644), 0);
  // Refused because the mode now grants read access beyond the owner.
  refused(other->Id(), kDSPSharedSize, "anderen Benutzer");

  const std::string path = ShmPath(*block);
  seen.reset();  // the reader's release leaves the block
  EXPECT_TRUE(std::filesystem::exists(path));
  // Only the owner's release removes the name; after that, opening by any identifier, 0 included,
  // fails.
  DestroySharedMemory(block);
  EXPECT_FALSE(std::filesystem::exists(path));
  refused(0, kDSPSharedSize, "kann nicht geöffnet werden");
}

TEST(SharedMemory, AnotherUserCannotOpenTheBlock) {
  // setuid to another user needs root; without it the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::unique_ptr<TSharedMemory> block = CreateUniqueSharedMemory(kDSPSharedName, kDSPSharedSize);
  const std::string object = block->ObjectName();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child calls _exit so that it never runs gtest's exit handlers or returns into the test
  // runner. Exit 2 means dropping privileges failed; exit 0 means both opens failed, and errno
  // comes from the read-only attempt.
  if (child == 0) {
    // As "nobody": neither reading nor writing is allowed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int rw = ::shm_open(object.c_str(), O_RDWR, 0);
    const int ro = ::shm_open(object.c_str(), O_RDONLY, 0);
    ::_exit(rw < 0 && ro < 0 && errno == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user opened the block";
}

TEST(DSPBlock, HeaderIsCheckedBeforeUse) {
  TDSPLocalBlock local;
  TDSPBlockView view = local.View();
  EXPECT_FALSE(view.ReadHeader().Valid());  // nothing written yet
  view.WriteLengths(1024, 10240);
  view.WriteIndex(9);
  const TDSPHeader h = view.ReadHeader();
  EXPECT_TRUE(h.Valid());
  EXPECT_EQ(h.blockLength, 1024u);
  EXPECT_EQ(h.totalLength, 10240u);
  EXPECT_EQ(h.index, 9u);
  // Fields as the layout gives them, little-endian.
  const auto* bytes = static_cast<const std::uint8_t*>(view.Base());
  EXPECT_EQ(bytes[kDSPIndexOffset], 9);
  // 1024 is 0x0400 and 10240 is 0x2800, so with the low byte first, the second byte of each field
  // is 4 and 40.
  EXPECT_EQ(bytes[kDSPBlockLengthOffset + 1], 4);
  EXPECT_EQ(bytes[kDSPTotalLengthOffset + 1], 40);
  // Lengths that would read outside the ring, or an index past the blocks, are refused.
  for (const auto& [l, t, i] : {std::tuple{1024u, 65536u, 0}, std::tuple{1000u, 10240u, 0}, std::tuple{1024u, 10240u, 10},
                                std::tuple{0u, 0u, 0}}) {
    // With 1024 and 10240 there are 10 blocks, so the index may run from 0 to 9. Rows two to four
    // are a length that does not divide 10240, index 10 one past the last block, and zero lengths;
    // the first row is a total of 65536.
    view.WriteLengths(l, t);
    view.WriteIndex(static_cast<std::uint16_t>(i));
    EXPECT_FALSE(view.ReadHeader().Valid()) << l << " " << t << " " << i;
  }
  // Samples wrap at the ring's end.
  const std::int16_t in[4] = {1, 2, 3, 4};
  // Starting two samples before the end, 1 and 2 land in the last two slots and 3 and 4 wrap to
  // slots 0 and 1.
  view.WriteSamples(kDSPRingSamples - 2, in);
  std::int16_t out[4] = {};
  view.ReadSamples(kDSPRingSamples - 2, kDSPRingSamples, out);
  EXPECT_EQ(std::vector<std::int16_t>(out, out + 4), (std::vector<std::int16_t>{1, 2, 3, 4}));
}

// A sound library on its recording output playing a constant stereo level.
class LibraryPlaying : public testsupport::TRecordingLibrary {
protected:
  // The FFT unit is switched on so that the spectrum is computed, and the stream plays from a WAV
  // whose levels of 3000 and 1000 average to the 2000 checked below.
  void SetUp() override {
    testsupport::TRecordingLibrary::SetUp();
    // A fatal failure in the base setup leaves no library to play on.
    if (HasFatalFailure()) return;
    FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 1);
    const std::string wav = dir.File("level.wav");
    testsupport::WriteLevelWav(wav, 3000, 1000, 3.0);
    stream = FSOUND_Stream_OpenFile(wav.c_str(), 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0), 0);
  }
  testsupport::TempDir dir;
  FSOUND_STREAM* stream = nullptr;
};

TEST_F(LibraryPlaying, TapFillsTheRingAndTheAnnouncedBlockOfThePlayerSide) {
  std::unique_ptr<TSharedMemory> block = CreateUniqueSharedMemory(kDSPSharedName, kDSPSharedSize);
  TDSPSharedCollector player;
  // An identifier with no block behind it comes back as an error text and does not start
  // collecting.
  EXPECT_EQ(player.Command(block->Id() ^ 2).find("kann nicht geöffnet werden") != std::string::npos, true);
  EXPECT_FALSE(player.Collecting());
  EXPECT_EQ(player.Command(block->Id()), "");
  EXPECT_TRUE(player.Collecting());
  // Three blocks of 1024 through the recording output move the announced index to 3.
  fmodx::Record(3 * 1024);
  const TDSPBlockView shared(block->Data());
  const TDSPHeader h = shared.ReadHeader();
  ASSERT_TRUE(h.Valid());
  EXPECT_EQ(h.blockLength, static_cast<std::uint32_t>(FSOUND_DSP_GetBufferLength()));
  EXPECT_EQ(h.totalLength, static_cast<std::uint32_t>(FSOUND_DSP_GetBufferLengthTotal()));
  EXPECT_EQ(h.index, 3u);
  // Mono as (left + right) / 2, in the blocks written, in both copies.
  std::vector<std::int16_t> ring(3 * 1024), local(3 * 1024);
  shared.ReadSamples(0, h.totalLength, ring);
  // ProcessDSPBlock is the process's own copy, filled alongside the shared ring.
  ProcessDSPBlock().View().ReadSamples(0, h.totalLength, local);
  EXPECT_EQ(ring, std::vector<std::int16_t>(3 * 1024, 2000));
  EXPECT_EQ(local, ring);
  // The spectrum went along; a constant level is all in bin 0.
  float spectrum[4] = {};
  shared.ReadSpectrum(spectrum);
  EXPECT_GT(spectrum[0], 0.0f);
  // Id -1 is the command that stops collecting; an empty reply means success.
  EXPECT_EQ(player.Command(-1), "");
  EXPECT_FALSE(player.Collecting());
  // No tap any more: the index stands.
  fmodx::Record(1024);
  EXPECT_EQ(shared.ReadHeader().index, 3u);
}

class TFakePlayer final : public TDSPPlayerLink {
public:
  // Every id is logged, even when the player program is not running. A false return stands for no
  // player program. Otherwise the real collector handles the command, so reply and Collecting show
  // what the player side would do.
  bool PostDSPCommand(std::int32_t id) override {
    posted.push_back(id);
    if (!running) return false;
    reply = collector.Command(id);
    return true;
  }
  bool running = true;
  std::vector<std::int32_t> posted;
  std::string reply;
  TDSPSharedCollector collector;
};

TEST(DSPDraw, EnabledFollowsTheLibraryThePlayerAndThePlayerProgram) {
  // Closing the library first means the steps below start before it is initialized.
  FSOUND_Close();
  TTestRuntime runtime;
  TScriptedMessages messages;
  TPlaySound ps{nullptr, runtime, messages};
  TDSPDraw draw(nullptr);
  draw.SetEnabled(true);
  EXPECT_FALSE(draw.Enabled()) << "ohne Player";
  draw.SetPlaySound(&ps);
  EXPECT_EQ(ps.DSPDraw(), &draw);
  EXPECT_FALSE(FMODInitialized());
  draw.SetEnabled(true);
  EXPECT_FALSE(draw.Enabled()) << "vor dem Initialisieren der Soundbibliothek";
  EXPECT_EQ(draw.CollectThread(), nullptr);

  // External playback: without a player program the display stays off.
  ps.SetPlayExtern(true);
  draw.SetEnabled(true);
  EXPECT_FALSE(draw.Enabled());
  TFakePlayer player;
  player.running = false;
  draw.SetPlayerLink(&player);
  draw.SetEnabled(true);
  EXPECT_FALSE(draw.Enabled());
  // With the player link failing, no block is created.
  EXPECT_EQ(draw.DSPSharedMemory(), nullptr);
  // With it, the block is created and announced; the player program maps it.
  player.running = true;
  draw.SetEnabled(true);
  EXPECT_TRUE(draw.Enabled());
  ASSERT_NE(draw.DSPSharedMemory(), nullptr);
  // The block's identifier is what was posted to the player program.
  EXPECT_EQ(player.posted.back(), draw.DSPSharedMemoryId());
  EXPECT_EQ(player.reply, "");
  EXPECT_TRUE(player.collector.Collecting());
  const std::string path = "/dev/shm" + draw.DSPSharedMemory()->ObjectName();
  EXPECT_TRUE(std::filesystem::exists(path));
  // Disabling stops the player side and removes the block; enabling again makes a new one.
  draw.SetEnabled(false);
  // Disabling posts -1, which stops the player side's collection.
  EXPECT_EQ(player.posted.back(), -1);
  EXPECT_FALSE(player.collector.Collecting());
  EXPECT_EQ(draw.DSPSharedMemory(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  draw.SetEnabled(true);
  ASSERT_TRUE(draw.Enabled());
  EXPECT_EQ(player.posted.back(), draw.DSPSharedMemoryId());
  EXPECT_TRUE(player.collector.Collecting());
  // Clearing the player disables the display; destroying it releases the block and stops the player side.
  draw.SetPlaySound(nullptr);
  EXPECT_FALSE(draw.Enabled());
  EXPECT_EQ(ps.DSPDraw(), nullptr);
  {
    // Leaving this scope destroys gone, which must post -1 and release its block by itself.
    TDSPDraw gone(nullptr);
    gone.SetPlaySound(&ps);
    gone.SetPlayerLink(&player);
    gone.SetEnabled(true);
    ASSERT_TRUE(gone.Enabled());
  }
  EXPECT_EQ(player.posted.back(), -1);
  EXPECT_FALSE(player.collector.Collecting());
  // The external case is undone before the internal one, which must not use the player link.
  draw.SetPlayerLink(nullptr);
  ps.SetPlayExtern(false);

  // Internal playback once the library runs: the collection starts here.
  fmodx::SetRecordingOutput(true);
  FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND);
  ps.SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_NOSOUND);
  // The process id keeps the file apart from those of parallel runs.
  const std::string wav = std::filesystem::temp_directory_path() / ("dspdraw-" + std::to_string(getpid()) + ".wav");
  testsupport::WriteToneWav(wav, 44100, 2, 0.5);
  ps.SetFileName(wav);
  // Setting a file name is expected to have started the library.
  ASSERT_TRUE(FMODInitialized());
  draw.SetPlaySound(&ps);
  draw.SetEnabled(true);
  EXPECT_TRUE(draw.Enabled());
  EXPECT_NE(draw.CollectThread(), nullptr);
  // Internal collection needs the FFT unit, and disabling must switch it back off.
  EXPECT_EQ(FSOUND_DSP_GetActive(FSOUND_DSP_GetFFTUnit()), 1);
  draw.SetEnabled(false);
  EXPECT_EQ(draw.CollectThread(), nullptr);
  EXPECT_EQ(FSOUND_DSP_GetActive(FSOUND_DSP_GetFFTUnit()), 0);
  // Closing the player and the library and resetting the output restores the state that the other
  // tests assume.
  ps.Close();
  FSOUND_Close();
  fmodx::SetRecordingOutput(false);
  std::filesystem::remove(wav);
}

TEST(DSPDraw, MaxFrequencyIsKeptAsBinsOfTheMixRate) {
  TDSPDraw draw(nullptr);
  // The values fit 512 bins up to 22050 Hz: 16538 × 512 / 22050 ≈ 384.02 gives 384, and 22050
  // gives all 512.
  draw.SetMaxFrequency(16538);
  EXPECT_EQ(draw.Bins(), 384);
  EXPECT_EQ(draw.MaxFrequency(), 16538);
  draw.SetMaxFrequency(22050);
  EXPECT_EQ(draw.Bins(), 512);
  draw.SetMaxFrequency(30000);  // beyond the spectrum: ignored
  EXPECT_EQ(draw.Bins(), 512);
  draw.SetMaxFrequency(-50);  // below bin 0: ignored
  EXPECT_EQ(draw.Bins(), 512);
}

class TFakeTarget final : public TDSPTarget {
public:
  // A client area of 80 by 40 pixels, used for the lit-pixel count below.
  void ClientSize(int& w, int& h) override { w = 80, h = 40; }
  bool WantsFrames() override { return visible; }
  // Called from the drawing thread, so the counts are taken under the mutex. lastLit counts the
  // non-zero pixels of the newest frame.
  void PresentFrame(const TFrameBuffer& frame) override {
    std::lock_guard lock(mutex);
    ++frames;
    lastLit = 0;
    for (int y = 0; y < frame.Height(); ++y)
      for (int x = 0; x < frame.Width(); ++x) lastLit += frame.Pixel(x, y) != 0;
  }
  void ShowFrameRate(int fps) override { rate = fps; }
  int Frames() {
    std::lock_guard lock(mutex);
    return frames;
  }
  std::atomic<bool> visible{true};
  // -1 until the drawing thread first reports a frame rate.
  std::atomic<int> rate{-1};
  std::mutex mutex;
  int frames = 0;
  int lastLit = 0;
};

using testsupport::WaitFor;

TEST(DSPDrawThread, PacedFramesWhileDataComesRestWhenHiddenOrStillAndEndCleared) {
  TDSPLocalBlock data;
  TDSPBlockView view = data.View();
  // 10240 / 1024 gives 10 blocks, so the feeding thread steps the index through 0 to 9 every 5 ms,
  // which looks like new mixer blocks.
  view.WriteLengths(1024, 10240);
  std::vector<float> spectrum(512, 0.5f);
  view.WriteSpectrum(spectrum);
  TFakeTarget target;
  std::atomic<bool> feeding{true};
  std::thread mixer([&] {
    for (std::uint16_t i = 0; feeding; i = static_cast<std::uint16_t>((i + 1) % 10)) {
      view.WriteIndex(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  {
    // Smooth style at scale 1 over all 512 bins, reading the local block through its base address.
    TDSPDrawThread thread(&target, {TSpectrumStyle::ssSmooth, 1.0f, 512}, data.View().Base(), TThreadPriority::tpNormal);
    // The first rate report comes after kDSPFrameRateEvery frames, which the next check confirms.
    EXPECT_TRUE(WaitFor([&] { return target.rate >= 0; }));
    EXPECT_GE(thread.Frames(), static_cast<std::uint64_t>(kDSPFrameRateEvery));
    // Frames are paced: 20 frames take at least 19 frame times.
    EXPECT_LE(target.rate, kDSPMaxFramesPerSecond + 1);
    {
      std::lock_guard lock(target.mutex);
      // 0.5 of 40 rows is 20 lit pixels in each of the 80 columns, 1600 in all.
      EXPECT_EQ(target.lastLit, 80 * 20);  // every column half high
    }
    // Hidden: no frames.
    target.visible = false;
    // The first pause lets any frame already under way finish before the count is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int hidden = target.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(target.Frames(), hidden);
    target.visible = true;
    EXPECT_TRUE(WaitFor([&] { return target.Frames() > hidden; }));
    // No new block (paused): the display rests.
    feeding = false;
    mixer.join();
    // Waits past the idle time plus a margin, so the thread has noticed that the index stands
    // still.
    std::this_thread::sleep_for(std::chrono::milliseconds(kDSPIdleAfterMs + 200));
    const int still = target.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(target.Frames(), still);
  }
  std::lock_guard lock(target.mutex);
  // After the thread ends, the last frame presented is blank.
  EXPECT_EQ(target.lastLit, 0);
}

}  // namespace
