// The exports as a host sees them: info strings, handles, modes, errors,
// stream information, the tag block, limits, callbacks in and out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "plugin/plugin_test_support.h"

using namespace plugintest;
using namespace std::chrono_literals;

// Tests that need encoded songs skip when any of the three encoders is missing.
#define NEED_SONGS() \
  if (!HaveEncoders()) GTEST_SKIP() << "lame, twolame oder sox fehlt"

// Trace for the 10-character name: a null buffer, or a room of 10, gives false with size set to
// 10. A room of 11 leaves space for the terminator and succeeds, and size then reports the 10
// characters without it.
TEST(OxExports, InfoStringsAnswerLengthFirst) {
  char buf[64];
  std::int32_t size = 0;
  EXPECT_FALSE(Ox().GetName(nullptr, &size));
  EXPECT_EQ(size, 10);
  size = 10;
  EXPECT_FALSE(Ox().GetName(buf, &size));
  EXPECT_EQ(size, 10);
  size = 11;
  ASSERT_TRUE(Ox().GetName(buf, &size));
  EXPECT_STREQ(buf, "Audio MPEG");
  EXPECT_EQ(size, 10);
  size = sizeof buf;
  ASSERT_TRUE(Ox().GetExts(buf, &size));
  EXPECT_STREQ(buf, "*.mp1;*.mp2;*.mp3");
  size = 0;
  EXPECT_FALSE(Ox().GetAbout(nullptr, &size));
  EXPECT_GT(size, 10);
  // The buffer is pre-filled with 'x', so strlen equal to size proves the terminator was written
  // exactly at the end of the text.
  std::string about(static_cast<std::size_t>(size) + 1, 'x');
  std::int32_t room = size + 1;
  ASSERT_TRUE(Ox().GetAbout(about.data(), &room));
  EXPECT_EQ(std::strlen(about.c_str()), static_cast<std::size_t>(size));
  EXPECT_FALSE(Ox().GetName(buf, nullptr));
  EXPECT_EQ(Ox().GetVersion(), 120);
}

TEST(OxExports, BadHandlesAnswerFalseOrMinusOne) {
  // A record of the right size whose magic is wrong.
  alignas(8) std::uint8_t fake[32] = {0x78, 0x56, 0x34, 0x12};
  // A null handle and a record with the wrong magic get the same treatment: each call answers -1
  // or false.
  for (OXHANDLE h : {static_cast<OXHANDLE>(nullptr), reinterpret_cast<OXHANDLE>(fake)}) {
    EXPECT_EQ(Ox().LastError(h), -1);
    EXPECT_EQ(Ox().GetPlayerMode(h), -1);
    EXPECT_EQ(Ox().GetSize(h), -1);
    EXPECT_EQ(Ox().GetPos(h), -1);
    EXPECT_FALSE(Ox().SetInputName(h, "x.mp3"));
    EXPECT_FALSE(Ox().Open(h));
    EXPECT_FALSE(Ox().Play(h));
    EXPECT_FALSE(Ox().Stop(h));
    EXPECT_FALSE(Ox().Close(h));
    EXPECT_FALSE(Ox().CanPause(h));
    EXPECT_FALSE(Ox().SetLimits(h, 1, 2));
    EXPECT_FALSE(Ox().UseEQ(h, 1));
    EXPECT_FALSE(Ox().SetExtras(h, 1));
    EXPECT_FALSE(Ox().DeInitModule(h));
  }
}

// The modes seen here are 0 with no input open, 1 after Open, and 2 after InitStream. Later tests
// reach mode 3 once playback has finished.
TEST(OxExports, CallsInTheWrongModeSetError2) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Ox().GetPlayerMode(h), 0);
  EXPECT_FALSE(Ox().InitStream(h));
  EXPECT_EQ(Ox().LastError(h), 2);
  // LastError returns the stored code once and then clears it, so each check reads only the latest
  // failure.
  EXPECT_EQ(Ox().LastError(h), 0);  // read once, then reset
  const char* block = nullptr;
  EXPECT_FALSE(Ox().GetInfo2(h, &block));
  EXPECT_EQ(Ox().LastError(h), 2);
  // Open without a name, then with a missing file: error 5, mode stays 0.
  EXPECT_FALSE(Ox().Open(h));
  EXPECT_EQ(Ox().LastError(h), 5);
  ASSERT_TRUE(Ox().SetInputName(h, "/nonexistent/song.mp3"));
  EXPECT_FALSE(Ox().Open(h));
  EXPECT_EQ(Ox().LastError(h), 5);
  EXPECT_EQ(Ox().GetPlayerMode(h), 0);

  ASSERT_TRUE(Ox().SetInputName(h, Songs().Plain44.c_str()));
  ASSERT_TRUE(Ox().Open(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 1);
  EXPECT_FALSE(Ox().Play(h));  // stream not prepared
  EXPECT_EQ(Ox().LastError(h), 2);
  // In mode 1 the input and output device can no longer be changed; both calls fail with error 2.
  EXPECT_FALSE(Ox().SetInputName(h, "other.mp3"));
  EXPECT_EQ(Ox().LastError(h), 2);
  EXPECT_FALSE(Ox().SetOutputDev(h, 1));
  EXPECT_EQ(Ox().LastError(h), 2);
  EXPECT_EQ(Ox().GetPos(h), -1);
  EXPECT_EQ(Ox().GetSize(h), -1);
  EXPECT_FALSE(Ox().SetPos(h, 100));
  EXPECT_EQ(Ox().LastError(h), 2);
  // SetBuffers is still accepted in mode 1, but it is refused with error 2 once InitStream has
  // reached mode 2.
  EXPECT_TRUE(Ox().SetBuffers(h, 4, 0));
  EXPECT_TRUE(Ox().CanSetPos(h));
  EXPECT_TRUE(Ox().CanPause(h));
  EXPECT_FALSE(Ox().Pause(h));
  EXPECT_EQ(Ox().LastError(h), 2);

  ASSERT_TRUE(Ox().InitStream(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 2);
  EXPECT_FALSE(Ox().SetBuffers(h, 4, 4096));
  EXPECT_EQ(Ox().LastError(h), 2);
  EXPECT_TRUE(Ox().SetDevNum(h, 0));
  // GetSize reports milliseconds: about 3000 for this song, within 120.
  EXPECT_NEAR(Ox().GetSize(h), 3000, 120);
  EXPECT_TRUE(Ox().Close(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 0);
  // Close answers true even when the handle is already back in mode 0.
  EXPECT_TRUE(Ox().Close(h));  // always true
}

TEST(OxExports, StreamInformationNeedsRoomForSixteenBytes) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  OXStreamInfo info{};
  std::int32_t size = 15;
  ASSERT_TRUE(Ox().SetInputName(h, Songs().Mpeg2.c_str()));
  ASSERT_TRUE(Ox().Open(h));
  // The room is checked before the mode. With 15 bytes, or with a null info pointer, the call
  // fails, size is set to 16, and the error stays 0. Only once there is enough room does the
  // unprepared stream give error 2.
  EXPECT_FALSE(Ox().GetInfo1(h, &info, &size));
  EXPECT_EQ(size, 16);
  EXPECT_EQ(Ox().LastError(h), 0);
  EXPECT_FALSE(Ox().GetInfo1(h, nullptr, &size));
  EXPECT_EQ(Ox().LastError(h), 0);
  size = 16;
  EXPECT_FALSE(Ox().GetInfo1(h, &info, &size));  // not prepared yet
  EXPECT_EQ(Ox().LastError(h), 2);
  ASSERT_TRUE(Ox().InitStream(h));
  size = 64;
  // A larger room is accepted, and size is trimmed to the 16 bytes actually written.
  ASSERT_TRUE(Ox().GetInfo1(h, &info, &size));
  EXPECT_EQ(size, 16);
  EXPECT_EQ(info.ChannelMode, 3);
  EXPECT_EQ(info.Layer, 3);
  // The bit rate is given in bits per second.
  EXPECT_EQ(info.BitRate, 48000);
  EXPECT_EQ(info.SampleRate, 22050);
  uint8_t has = 0;
  EXPECT_TRUE(Ox().HasEQ(h, &has));
  EXPECT_EQ(has, 1);
}

// The block follows the ID3v1 layout: "TAG", then 30-byte fields at offsets 3, 33 and 63, and the
// year at 93. Bytes 126 and 127 come back zero.
TEST(OxExports, TagBlockWithAndWithoutID3v1) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  ASSERT_TRUE(Ox().SetInputName(h, Songs().Tagged44.c_str()));
  ASSERT_TRUE(Ox().Open(h));
  const char* block = nullptr;
  ASSERT_TRUE(Ox().GetInfo2(h, &block));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "TAG", 3), 0);
  EXPECT_STREQ(block + 3, "Titel");
  EXPECT_STREQ(block + 33, "Interpret");
  EXPECT_STREQ(block + 63, "Album");
  EXPECT_STREQ(block + 93, "1999");
  EXPECT_EQ(block[126], 0);
  EXPECT_EQ(block[127], 0);  // the genre byte is not read
  ASSERT_TRUE(Ox().Close(h));

  ASSERT_TRUE(Ox().SetInputName(h, Songs().Plain44.c_str()));
  ASSERT_TRUE(Ox().Open(h));
  // block is set to a non-null value first, so the test proves that GetInfo2 writes null when the
  // file has no tag.
  block = "x";
  ASSERT_TRUE(Ox().GetInfo2(h, &block));
  EXPECT_EQ(block, nullptr);
}

TEST(OxExports, InputWithoutFramesFailsWithError5) {
  testsupport::TempDir dir;
  const std::string file = dir.File("zeros.mp3");
  // A file of 200 KiB of zero bytes has no frame sync. Open still succeeds, but InitStream fails
  // with error 5 and the mode stays at 1.
  testsupport::WriteAll(file, Bytes(200 * 1024, 0));
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  ASSERT_TRUE(Ox().SetInputName(h, file.c_str()));
  ASSERT_TRUE(Ox().Open(h));
  EXPECT_FALSE(Ox().InitStream(h));
  EXPECT_EQ(Ox().LastError(h), 5);
  EXPECT_EQ(Ox().GetPlayerMode(h), 1);
}

namespace {

// Plays `file` to the output callback and waits for the end.
Bytes PlayToCallback(OXHANDLE h, const std::string& file, TOutputSink& sink) {
  // The callbacks are set before OpenSong; its argument 3 is the output mode, the same as
  // SetOutputMode(h, 3) in the callback-input test.
  Ox().SetOutCB(h, &TOutputSink::Data, &TOutputSink::Notify, &sink);
  OpenSong(h, file, 3);
  EXPECT_TRUE(Ox().Play(h));
  // Reading mode 3 through WaitForMode consumes it, and the mode then reads 1.
  EXPECT_TRUE(WaitForMode(h, 3, 60s));
  return sink.All();
}

}  // namespace

TEST(OxExports, CallbackOutputDeliversTheCorePcmAndReportsTheEndOnce) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  TOutputSink sink;
  const Bytes pcm = PlayToCallback(h, Songs().Plain44, sink);
  EXPECT_EQ(pcm, CorePcm(Songs().Plain44));
  // Notify is called once with 1 at the start and once with 0 at the end.
  EXPECT_EQ(sink.Notifies, (std::vector<int>{1, 0}));
  EXPECT_EQ(sink.Rate, 44100);
  EXPECT_EQ(sink.Bits, 16);
  EXPECT_EQ(sink.Channels, 2);
  // Every block except the last is exactly 16384 bytes.
  for (std::size_t i = 0; i + 1 < sink.Blocks.size(); ++i) EXPECT_EQ(sink.Blocks[i].size(), 16384u);
  EXPECT_EQ(Ox().GetPlayerMode(h), 1);  // 3 was consumed by WaitForMode
  EXPECT_EQ(Ox().LastError(h), 0);

  // Stop in mode 1 is refused; a new InitStream and Play on the same input.
  EXPECT_FALSE(Ox().Stop(h));
  EXPECT_EQ(Ox().LastError(h), 2);
  sink.Blocks.clear();
  ASSERT_TRUE(Ox().InitStream(h));
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(WaitForMode(h, 3, 60s));
  EXPECT_EQ(sink.All(), pcm);
  EXPECT_EQ(Ox().GetPlayerMode(h), 1);
  // release() hands the handle to DeInitModule, so p no longer owns it afterwards.
  EXPECT_TRUE(Ox().DeInitModule(p.release()));
}

TEST(OxExports, FinishedModeIsReportedOnceAndPositionIsTheLength) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  TOutputSink sink;
  Ox().SetOutCB(h, &TOutputSink::Data, &TOutputSink::Notify, &sink);
  OpenSong(h, Songs().Plain44, 3);
  ASSERT_TRUE(Ox().Play(h));
  // Wait without consuming the finished state: the Notify(0) comes last.
  for (int i = 0; i < 2000 && sink.NotifyCount() < 2; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(20ms);
  // In the finished state the position equals the size. After mode 3 has been read once, the mode
  // is 1 and the position is -1 again.
  EXPECT_EQ(Ox().GetPos(h), Ox().GetSize(h));
  EXPECT_EQ(Ox().GetPlayerMode(h), 3);
  EXPECT_EQ(Ox().GetPlayerMode(h), 1);
  EXPECT_EQ(Ox().GetPos(h), -1);
}

TEST(OxExports, OutputCallbacksMustBeSetAndMustAgree) {
  NEED_SONGS();
  {
    TPlayer p = NewPlayer();
    OpenSong(p.get(), Songs().Plain44, 3);
    EXPECT_FALSE(Ox().Play(p.get()));
    // Play without output callbacks fails with error 9.
    EXPECT_EQ(Ox().LastError(p.get()), 9);
  }
  {
    TPlayer p = NewPlayer();
    TOutputSink sink;
    sink.AnswerNotify = false;
    Ox().SetOutCB(p.get(), &TOutputSink::Data, &TOutputSink::Notify, &sink);
    OpenSong(p.get(), Songs().Plain44, 3);
    EXPECT_FALSE(Ox().Play(p.get()));
    // A Notify that refuses makes Play fail with error 6. The mode stays at 2 and no data is
    // delivered.
    EXPECT_EQ(Ox().LastError(p.get()), 6);
    EXPECT_EQ(Ox().GetPlayerMode(p.get()), 2);
    EXPECT_TRUE(sink.Blocks.empty());
  }
  {
    TPlayer p = NewPlayer();
    TOutputSink sink;
    sink.FailDataAfter = 2;
    Ox().SetOutCB(p.get(), &TOutputSink::Data, &TOutputSink::Notify, &sink);
    OpenSong(p.get(), Songs().Plain44, 3);
    ASSERT_TRUE(Ox().Play(p.get()));
    ASSERT_TRUE(WaitForMode(p.get(), 3, 60s));
    EXPECT_EQ(Ox().LastError(p.get()), 6);
    // FailDataAfter = 2 accepts two blocks and refuses the third. The third block is still
    // recorded, the error is 6, and both notifies are still sent.
    EXPECT_EQ(sink.Blocks.size(), 3u);  // the thread ended at the refused block
    EXPECT_EQ(sink.Notifies, (std::vector<int>{1, 0}));
  }
}

TEST(OxExports, LimitsCutThePlayedRange) {
  NEED_SONGS();
  const double frameMs = 1152.0 / 44.1;
  // This converts milliseconds to bytes at 1152 samples per frame and 4 bytes per sample (16-bit
  // stereo). For 1000 ms that is 1000 / 26.12 ≈ 38.28 frames, or about 176400 bytes. The tolerance
  // of 1.5 frames is 6912 bytes.
  const auto bytesFor = [&](double ms) { return ms / frameMs * 1152 * 4; };
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  TOutputSink sink;
  ASSERT_TRUE(Ox().SetLimits(h, 1000, 2000));
  PlayToCallback(h, Songs().Plain44, sink);
  EXPECT_NEAR(static_cast<double>(sink.All().size()), bytesFor(1000), 1152 * 4 * 1.5);
  // An end before the start is taken as the start: nothing is played.
  ASSERT_TRUE(Ox().SetLimits(h, 1000, 500));
  sink.Blocks.clear();
  ASSERT_TRUE(Ox().InitStream(h));
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(WaitForMode(h, 3, 60s));
  // A range that is empty yields at most one frame of 4608 bytes.
  EXPECT_LE(sink.All().size(), 1152u * 4);
  // A start without an end plays to the end of the input.
  ASSERT_TRUE(Ox().SetLimits(h, 1000, -1));
  sink.Blocks.clear();
  ASSERT_TRUE(Ox().InitStream(h));
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(WaitForMode(h, 3, 60s));
  const Bytes all = CorePcm(Songs().Plain44);
  const Bytes tail = sink.All();
  EXPECT_NEAR(static_cast<double>(tail.size()), static_cast<double>(all.size()) - bytesFor(1000),
              1152 * 4 * 1.5);
  // The end of the played range is the end of the core's PCM.
  ASSERT_GT(tail.size(), 4096u);
  // The last 4096 bytes must equal the core's last 4096 bytes byte for byte.
  EXPECT_TRUE(std::equal(tail.end() - 4096, tail.end(), all.end() - 4096));
}

TEST(OxExports, EqualiserTableScalesSubbands) {
  NEED_SONGS();
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  double* table = nullptr;
  std::int32_t channels = 0, bands = 0;
  ASSERT_TRUE(Ox().EQ(h, &table, &channels, &bands));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bands, 32);
  // The 64 entries are 2 channels × 32 bands, and all start at 1.0. Writing zeros through the
  // returned pointer and then enabling UseEQ silences all output, which shows the table is used
  // directly.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(table[i], 1.0);
  for (int i = 0; i < 64; ++i) table[i] = 0.0;
  ASSERT_TRUE(Ox().UseEQ(h, 1));
  TOutputSink sink;
  const Bytes pcm = PlayToCallback(h, Songs().Plain44, sink);
  ASSERT_FALSE(pcm.empty());
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::uint8_t b) { return b == 0; }));
}

namespace {

// The host-side input callbacks serve Data from memory. The user pointer is the object itself and
// is also handed back as the handle; Opens and Closes count the calls.
struct TMemoryInput {
  Bytes Data;
  std::int64_t Pos = 0;
  bool CanSeek = true;
  bool FailOpen = false;
  int Opens = 0, Closes = 0;

  static uint8_t Open(void* user, void** handle, uint8_t* canSeek) {
    auto* m = static_cast<TMemoryInput*>(user);
    if (m->FailOpen) return 0;
    ++m->Opens;
    *handle = m;
    *canSeek = m->CanSeek;
    m->Pos = 0;
    return 1;
  }
  static void Close(void* user, void*) { ++static_cast<TMemoryInput*>(user)->Closes; }
  static uint8_t Size(void* user, void*, int32_t* size) {
    *size = static_cast<int32_t>(static_cast<TMemoryInput*>(user)->Data.size());
    return 1;
  }
  static uint8_t Seek(void* user, void*, int64_t* position, int32_t origin) {
    auto* m = static_cast<TMemoryInput*>(user);
    const std::int64_t size = static_cast<std::int64_t>(m->Data.size());
    // Origin 0 counts from the start and origin 1 from the current position; any other origin
    // counts from the end.
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? m->Pos : size;
    const std::int64_t target = base + *position;
    // A non-seeking input still accepts a target equal to its current position.
    if (target < 0 || target > size || (!m->CanSeek && target != m->Pos)) return 0;
    m->Pos = target;
    *position = target;
    return 1;
  }
  static uint8_t Read(void* user, void*, void* buffer, int32_t count, int32_t* done) {
    auto* m = static_cast<TMemoryInput*>(user);
    const std::int64_t n =
        std::min<std::int64_t>(count, static_cast<std::int64_t>(m->Data.size()) - m->Pos);
    std::memcpy(buffer, m->Data.data() + m->Pos, static_cast<std::size_t>(n));
    m->Pos += n;
    *done = static_cast<int32_t>(n);
    return 1;
  }
};

}  // namespace

TEST(OxExports, CallbackInputPlaysLikeTheFile) {
  NEED_SONGS();
  TMemoryInput in;
  in.Data = testsupport::ReadAll(Songs().Tagged44);
  TPlayer p = NewPlayer();
  OXHANDLE h = p.get();
  // Input mode 1 makes Open use the callbacks set by SetInCB instead of a file name.
  ASSERT_TRUE(Ox().SetInputMode(h, 1));
  ASSERT_TRUE(Ox().SetInCB(h, &TMemoryInput::Open, &TMemoryInput::Close, &TMemoryInput::Size,
                           &TMemoryInput::Seek, &TMemoryInput::Read, &in));
  TOutputSink sink;
  ASSERT_TRUE(Ox().SetOutCB(h, &TOutputSink::Data, &TOutputSink::Notify, &sink));
  ASSERT_TRUE(Ox().SetOutputMode(h, 3));
  ASSERT_TRUE(Ox().Open(h));
  const char* block = nullptr;
  ASSERT_TRUE(Ox().GetInfo2(h, &block));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block + 3, "Titel");
  EXPECT_TRUE(Ox().CanSetPos(h));
  ASSERT_TRUE(Ox().InitStream(h));
  ASSERT_TRUE(Ox().Play(h));
  ASSERT_TRUE(WaitForMode(h, 3, 60s));
  EXPECT_EQ(sink.All(), CorePcm(Songs().Tagged44));
  ASSERT_TRUE(Ox().Close(h));
  // One full cycle of Open and Close calls each input callback exactly once.
  EXPECT_EQ(in.Opens, 1);
  EXPECT_EQ(in.Closes, 1);

  // An input that cannot seek is reported so; a failing Open is error 5.
  in.CanSeek = false;
  ASSERT_TRUE(Ox().Open(h));
  EXPECT_FALSE(Ox().CanSetPos(h));
  ASSERT_TRUE(Ox().Close(h));
  in.FailOpen = true;
  EXPECT_FALSE(Ox().Open(h));
  EXPECT_EQ(Ox().LastError(h), 5);
  // A failing open callback gives error 5 and leaves the mode at 0.
  EXPECT_EQ(Ox().GetPlayerMode(h), 0);
}
