// Streams of every reader on the recording output: the PCM each produces,
// lengths with and without the accurate scan, seeking, errors.

#include <gtest/gtest.h>

#include <cmath>

#include "fmod/fmodtestutil.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"
#include "support/wavfiles.h"

using namespace fmodtest;
using testsupport::ShellQuote;

namespace {

// LAME's encoder delay and the synthesis delay, as the library trims them.
constexpr std::size_t kLameDelay = 576 + 529;
// Samples per MPEG Layer III frame. The information frame lame writes first counts as one such
// frame in the core decode.
constexpr std::size_t kFrame = 1152;

class Streams : public RecordingLibrary {
protected:
  testsupport::TempDir dir;
};

// For both open modes the stream must report exactly 2000 ms. It must play the core decode from
// frame 1152 + 1105 = 2257 onward, then silence.
TEST_F(Streams, MpegPlaysTheDecoderCorePcmWithoutEncoderDelayAndPadding) {
  const std::string mp3 = testsupport::EncodeMp3(dir, "t.mp3", "-b 128", 44100, 2, 2.0);
  if (mp3.empty()) GTEST_SKIP() << "lame fehlt";
  const std::vector<std::int16_t> core = DecodeWithCore(mp3);
  for (unsigned mode : {FSOUND_LOOP_OFF, FSOUND_LOOP_OFF | FSOUND_MPEGACCURATE}) {
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(mp3.c_str(), mode, 0);
    ASSERT_NE(s, nullptr);
    // The song's own 2 s, exactly: no delay, no padding.
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), 2000);
    const std::size_t frames = 88200;
    // The 2048 extra frames check that nothing but zeros follows the end.
    const std::vector<std::int16_t> played = PlayAndRecord(s, frames + 2048);
    // The information frame and the delay are skipped.
    EXPECT_EQ(MaxDifference(played, 0, core, 2 * (kFrame + kLameDelay), 2 * frames), 0);
    for (std::size_t i = 2 * frames; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "after the end, at " << i;
    EXPECT_EQ(FSOUND_Stream_GetTime(s), 2000);
    FSOUND_Stream_Close(s);
  }
}

TEST_F(Streams, AccurateScanGivesExactLengthAndSeeksToTheSample) {
  // Constant bit rate without an information frame (lame -t), with 64 KiB of
  // junk behind: only the scan sees where the audio ends.
  const std::string mp3 = testsupport::EncodeMp3(dir, "cbr.mp3", "-b 128 -t", 44100, 2, 3.0);
  if (mp3.empty()) GTEST_SKIP() << "lame fehlt";
  testsupport::Bytes bytes = testsupport::ReadAll(mp3);
  // Zeros are appended, so the file grows by 65536 bytes of data the frame scan does not count as
  // audio.
  bytes.resize(bytes.size() + 65536, 0);
  testsupport::WriteAll(mp3, bytes);
  const std::vector<std::int16_t> core = DecodeWithCore(mp3);

  FSOUND_STREAM* estimated = FSOUND_Stream_OpenFile(mp3.c_str(), FSOUND_LOOP_OFF, 0);
  FSOUND_STREAM* exact = FSOUND_Stream_OpenFile(mp3.c_str(), FSOUND_LOOP_OFF | FSOUND_MPEGACCURATE, 0);
  ASSERT_NE(estimated, nullptr);
  ASSERT_NE(exact, nullptr);
  const int frames = static_cast<int>(core.size() / 2);
  // The exact length is the core's frame count in whole milliseconds.
  EXPECT_EQ(FSOUND_Stream_GetLengthMs(exact), frames * 1000 / 44100);
  // 64 KiB at 128 kbit/s count as about 4 s more.
  EXPECT_NEAR(FSOUND_Stream_GetLengthMs(estimated), frames * 1000 / 44100 + 4096, 100);

  // 1500 ms is frame 66150, compared with the core decode at that same frame.
  ASSERT_TRUE(FSOUND_Stream_SetTime(exact, 1500));
  const std::vector<std::int16_t> played = PlayAndRecord(exact, 4096);
  EXPECT_EQ(MaxDifference(played, 0, core, 2 * 66150, 2 * 4096), 0) << "seek by the frame table";
  // (66150 + 4096) * 1000 / 44100 = 1592 ms after the recording.
  EXPECT_EQ(FSOUND_Stream_GetTime(exact), (66150 + 4096) * 1000 / 44100);
  FSOUND_Stream_Close(exact);
  FSOUND_Stream_Close(estimated);
}

TEST_F(Streams, WaveFilesPlayTheirSamples) {
  const std::string stereo = dir.File("s.wav"), mono = dir.File("m.wav");
  testsupport::WriteToneWav(stereo, 44100, 2, 0.5);
  testsupport::WriteToneWav(mono, 44100, 1, 0.5);
  for (const std::string& file : {stereo, mono}) {
    const testsupport::Bytes bytes = testsupport::ReadAll(file);
    const int channels = file == mono ? 1 : 2;
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(file.c_str(), FSOUND_LOOP_OFF, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(s), 500);
    const std::vector<std::int16_t> played = PlayAndRecord(s, 22050);
    for (std::size_t i = 0; i < 22050; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        // A mono file places its one sample on both output channels, so ch only moves the offset
        // for stereo.
        const std::size_t at = 44 + 2 * (i * channels + (channels == 2 ? ch : 0));
        const auto want = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
        ASSERT_EQ(played[2 * i + ch], want) << file << " frame " << i;
      }
    }
    FSOUND_Stream_Close(s);
  }
}

// Each codec is encoded with ffmpeg and decoded by ffmpeg as the reference. Under a .mp3 name the
// stream must then match that reference within one step per sample.
TEST_F(Streams, OggAndWmaPlayFFmpegsDecodeWithinOneStep) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg fehlt";
  const std::string& wav = testsupport::ToneWav(44100, 2, 1.0);
  for (const char* codec : {"ogg:libvorbis", "wma:wmav2", "flac:flac"}) {
    // A codec entry is "extension:encoder", split at the colon.
    const std::string ext = std::string(codec).substr(0, std::string(codec).find(':'));
    const std::string file = dir.File(std::string("t.") + ext);
    ASSERT_TRUE(testsupport::RunChecked("ffmpeg -v quiet -y -i " + ShellQuote(wav) + " -c:a " +
                                        std::string(codec).substr(ext.size() + 1) + " " + ShellQuote(file)));
    const std::vector<std::int16_t> ref = DecodeWithFFmpeg(file);
    // More than 80000 samples means over 40000 frames (about 0.9 s) of reference.
    ASSERT_GT(ref.size(), 80000u);
    // Chosen by content: the extension does not matter.
    const std::string renamed = file + ".mp3";
    std::filesystem::copy_file(file, renamed);
    FSOUND_STREAM* s = FSOUND_Stream_OpenFile(renamed.c_str(), FSOUND_LOOP_OFF, 0);
    ASSERT_NE(s, nullptr) << codec;
    EXPECT_NEAR(FSOUND_Stream_GetLengthMs(s), 1000, 50) << codec;
    const std::vector<std::int16_t> played = PlayAndRecord(s, ref.size() / 2);
    // PlayAndRecord returns ref.size() samples, so both runs cover the same length.
    EXPECT_LE(MaxDifference(played, 0, ref, 0, ref.size()), 1) << codec;
    FSOUND_Stream_Close(s);
  }
}

// A missing file and unreadable content give distinct error codes. Codes outside the table map to
// "Unknown error", and a truncated WAVE still opens and plays what it holds.
TEST_F(Streams, FilesThatCannotBeOpenedSayWhy) {
  EXPECT_EQ(FSOUND_Stream_OpenFile(dir.File("fehlt.mp3").c_str(), FSOUND_LOOP_OFF, 0), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_FILE_NOTFOUND);
  const std::string junk = dir.File("junk.mp3");
  testsupport::WriteText(junk, std::string(5000, 'x'));
  EXPECT_EQ(FSOUND_Stream_OpenFile(junk.c_str(), FSOUND_LOOP_OFF, 0), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_FILE_FORMAT);
  EXPECT_STREQ(FMOD_ErrorString(FSOUND_GetError()), "Unknown file format");
  EXPECT_STREQ(FMOD_ErrorString(0), "No errors");
  EXPECT_STREQ(FMOD_ErrorString(18), "Required Mediaplayer codec is not installed");
  EXPECT_STREQ(FMOD_ErrorString(19), "Unknown error");
  EXPECT_STREQ(FMOD_ErrorString(-1), "Unknown error");
  // A truncated WAVE plays what it has.
  const std::string wav = dir.File("cut.wav");
  testsupport::WriteToneWav(wav, 44100, 2, 0.5);
  testsupport::Bytes bytes = testsupport::ReadAll(wav);
  // Half the file plus one byte keeps the header and roughly the first quarter second.
  bytes.resize(bytes.size() / 2 + 1);
  testsupport::WriteAll(wav, bytes);
  FSOUND_STREAM* s = FSOUND_Stream_OpenFile(wav.c_str(), FSOUND_LOOP_OFF, 0);
  ASSERT_NE(s, nullptr);
  PlayAndRecord(s, 22050);
  // 22050 frames outlast the remaining audio, so the channel has stopped by the end of the
  // recording.
  EXPECT_EQ(FSOUND_IsPlaying(fmodx::StreamChannel(s)), 0);
  FSOUND_Stream_Close(s);
}

// Close must make opening and loading fail until Init. After Init the output can no longer change,
// and a channel handle goes stale once its slot is reused.
TEST_F(Streams, CallsBeforeInitAndWithStaleHandlesFail) {
  FSOUND_Close();
  EXPECT_EQ(FSOUND_Stream_OpenFile(testsupport::ToneWav(44100, 2, 1.0).c_str(), 0, 0), nullptr);
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(FMUSIC_LoadSong("x.xm"), nullptr);
  // Init is given two channels, which is what the allocation check below runs into.
  ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
  EXPECT_FALSE(FSOUND_SetOutput(FSOUND_OUTPUT_ALSA));
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_BUSY);
  FSOUND_STREAM* a = FSOUND_Stream_OpenFile(testsupport::ToneWav(44100, 2, 1.0).c_str(), 0, 0);
  ASSERT_NE(a, nullptr);
  const int first = FSOUND_Stream_PlayEx(FSOUND_FREE, a, nullptr, 0);
  ASSERT_GE(first, 0);
  FSOUND_Stream_Stop(a);
  const int second = FSOUND_Stream_PlayEx(FSOUND_FREE, a, nullptr, 0);
  ASSERT_GE(second, 0);
  // The old handle names the same slot but no longer its sound.
  EXPECT_EQ(first & 0xFFF, second & 0xFFF);
  EXPECT_FALSE(FSOUND_SetVolume(first, 10));
  EXPECT_EQ(FSOUND_IsPlaying(first), 0);
  EXPECT_EQ(FSOUND_IsPlaying(second), 1);
  FSOUND_STREAM* b = FSOUND_Stream_OpenFile(testsupport::ToneWav(44100, 2, 1.0).c_str(), 0, 0);
  FSOUND_STREAM* c = FSOUND_Stream_OpenFile(testsupport::ToneWav(44100, 2, 1.0).c_str(), 0, 0);
  EXPECT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, b, nullptr, 0), 0);
  EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, c, nullptr, 0), -1) << "two channels only";
  EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_CHANNEL_ALLOC);
  FSOUND_Stream_Close(a);
  // Stop on a closed stream reports failure.
  EXPECT_FALSE(FSOUND_Stream_Stop(a)) << "closed";
}

}  // namespace
