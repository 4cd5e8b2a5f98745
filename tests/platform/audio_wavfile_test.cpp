/*
 * Checks, byte by byte, the RIFF/WAVE files that OpenWavFileOutput writes: an 18-byte PCM fmt
 * chunk, then a data chunk holding exactly the queued bytes plus a pad byte when their count is
 * odd. The sizes must be current right after opening, after each drained block, after Reset, and
 * when the device is destroyed without playing. Invalid formats and paths that cannot be created
 * throw EAudioException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audiooutput.h"
#include "platform/audiowavfile.h"
#include "support/testfiles.h"

namespace {

using testsupport::Bytes;
using testsupport::ReadAll;
using testsupport::TempDir;

// Reads `bytes` bytes from `at` starting with the highest, so the byte at `at` ends up lowest;
// b.at throws rather than reading past the end of the file.
std::uint32_t LE(const Bytes& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

std::string Tag(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Each byte is seed + 7i, wrapping at 256, so blocks built from different seeds differ and bytes
// in the wrong order show up.
Bytes Ramp(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// With the 18-byte fmt chunk, "data" sits at offset 38, its size at 42 and the samples from 46 on.
void ExpectWav(const Bytes& file, const TAudioFormat& f, const Bytes& data) {
  const std::size_t pad = data.size() & 1;
  ASSERT_EQ(file.size(), kWavHeaderSize + data.size() + pad);
  EXPECT_EQ(Tag(file, 0), "RIFF");
  // The RIFF size leaves out its own 8 bytes of id and size field but counts the pad byte.
  EXPECT_EQ(LE(file, 4, 4), file.size() - 8);
  EXPECT_EQ(Tag(file, 8), "WAVE");
  EXPECT_EQ(Tag(file, 12), "fmt ");
  EXPECT_EQ(LE(file, 16, 4), 18u);
  EXPECT_EQ(LE(file, 20, 2), 1u);
  EXPECT_EQ(LE(file, 22, 2), f.Channels);
  EXPECT_EQ(LE(file, 24, 4), f.SampleRate);
  // The byte rate, e.g. 48000 × 2 × 16 / 8 = 192000 for 48 kHz stereo 16-bit.
  EXPECT_EQ(LE(file, 28, 4), f.SampleRate * f.Channels * f.BitsPerSample / 8);
  EXPECT_EQ(LE(file, 32, 2), f.Channels * f.BitsPerSample / 8u);
  EXPECT_EQ(LE(file, 34, 2), f.BitsPerSample);
  // A cbSize of 0 means no extension bytes follow in the fmt chunk.
  EXPECT_EQ(LE(file, 36, 2), 0u);
  EXPECT_EQ(Tag(file, 38), "data");
  EXPECT_EQ(LE(file, 42, 4), data.size());
  EXPECT_EQ(Bytes(file.begin() + kWavHeaderSize, file.begin() + kWavHeaderSize + data.size()),
            data);
  if (pad) {
    EXPECT_EQ(file.back(), 0);
  }
}

TEST(WavFileAudioDevice, WritesValidFilesInEveryFormat) {
  TempDir dir;
  const TAudioFormat formats[] = {{8000, 1, 8}, {11025, 2, 8}, {22050, 1, 16}, {48000, 2, 16}};
  for (const TAudioFormat& f : formats) {
    SCOPED_TRACE(AudioFormatText(f));
    const std::string path = dir.File("out.wav");
    // An odd number of whole frames: 8-bit mono ends on an odd byte count.
    const Bytes first = Ramp(f.BlockAlign() * 101, 3);
    const Bytes second = Ramp(f.BlockAlign() * 50, 200);
    auto device = OpenWavFileOutput(path, f);
    bool separate = true;
    EXPECT_FALSE(device->CanSetVolume(separate));
    device->Queue(first);
    device->Queue(second);
    device->Drain();
    // 101 + 50 = 151 frames.
    EXPECT_EQ(device->Position(), 151u);
    device->Close();
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    ExpectWav(ReadAll(path), f, all);
  }
}

TEST(WavFileAudioDevice, HeaderIsCurrentAfterEveryBlock) {
  // A process killed while writing leaves a file that reads as what was written.
  TempDir dir;
  const std::string path = dir.File("partial.wav");
  const TAudioFormat f{44100, 2, 16};
  auto device = OpenWavFileOutput(path, f);
  // The file is already valid right after opening, with an empty data chunk.
  ExpectWav(ReadAll(path), f, {});
  const Bytes block = Ramp(4 * 300, 9);
  device->Queue(block);
  device->Drain();
  ExpectWav(ReadAll(path), f, block);
}

TEST(WavFileAudioDevice, EmptyOutputAndResetLeaveValidFiles) {
  TempDir dir;
  const TAudioFormat f{32000, 1, 16};
  {
    auto device = OpenWavFileOutput(dir.File("empty.wav"), f);
  }
  ExpectWav(ReadAll(dir.File("empty.wav")), f, {});

  auto device = OpenWavFileOutput(dir.File("reset.wav"), f);
  device->Queue(Ramp(200, 1));
  device->Drain();
  // Reset sets Position to 0, but the file keeps the 200 bytes already written, and later blocks
  // are appended after them.
  device->Reset();
  EXPECT_EQ(device->Position(), 0u);
  device->Queue(Ramp(100, 2));
  device->Drain();
  device->Close();
  Bytes all = Ramp(200, 1);
  const Bytes more = Ramp(100, 2);
  all.insert(all.end(), more.begin(), more.end());
  ExpectWav(ReadAll(dir.File("reset.wav")), f, all);
}

TEST(WavFileAudioDevice, UncreatableFileGivesGermanError) {
  TempDir dir;
  try {
    // The parent folder does not exist, so the file cannot be created.
    OpenWavFileOutput(dir.File("missing/out.wav"), {44100, 2, 16});
    FAIL() << "no error";
  } catch (const EAudioException& e) {
    EXPECT_NE(std::string(e.what()).find("lässt sich nicht anlegen"), std::string::npos);
  }
}

TEST(WavFileAudioDevice, InvalidFormatCreatesNoFile) {
  TempDir dir;
  EXPECT_THROW(OpenWavFileOutput(dir.File("bad.wav"), {44100, 2, 24}), EAudioException);
  // The format is checked before the file is created.
  EXPECT_FALSE(std::filesystem::exists(dir.File("bad.wav")));
}

}  // namespace
