/*
 * Checks the German messages and limits of ValidateAudioFormat, the numbering of
 * AudioOutputDevices, and how OpenAudioOutput falls back to the null device, reporting this
 * through TAudioFallbackNotice at most once. It also checks how ApplySoftVolume scales 8- and
 * 16-bit samples per channel. ErrorOf returns the exception text, or an empty string when the
 * format passes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audiooutput.h"
#include "platform/audiosoftvolume.h"

namespace {

std::string ErrorOf(const TAudioFormat& format) {
  try {
    ValidateAudioFormat(format);
  } catch (const EAudioException& e) {
    return e.what();
  }
  return {};
}

TEST(AudioFormat, InvalidFormatsGetClearGermanErrors) {
  EXPECT_EQ(ErrorOf({44100, 0, 16}),
            "Ungültiges Audioformat: Die Kanalzahl muss zwischen 1 und 32 liegen (angegeben: 0).");
  EXPECT_EQ(ErrorOf({0, 2, 16}),
            "Ungültiges Audioformat: Die Abtastrate muss zwischen 1000 und 768000 Hz liegen "
            "(angegeben: 0 Hz).");
  EXPECT_EQ(ErrorOf({44100, 2, 24}),
            "Ungültiges Audioformat: Nur 8 und 16 Bit je Abtastwert werden unterstützt "
            "(angegeben: 24 Bit).");
  // The lowest rate and bit depth and the highest rate and channel count are all accepted.
  EXPECT_EQ(ErrorOf({8000, 1, 8}), "");
  EXPECT_EQ(ErrorOf({768000, 32, 16}), "");
  TAudioFallbackNotice notice(nullptr);
  // An invalid format throws before any fall-back is tried, so the notice stays unreported.
  EXPECT_THROW(OpenAudioOutput(0, {44100, 0, 16}, {}, notice), EAudioException);
  EXPECT_THROW(OpenNullOutput({0, 2, 16}), EAudioException);
  EXPECT_FALSE(notice.Reported());
}

TEST(AudioOutput, DeviceZeroIsTheDefaultDeviceAndNumbersAreConsecutive) {
  const auto outputs = AudioOutputDevices();
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(outputs[0].Name, "default");
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i].Number, static_cast<int>(i));
    if (i > 0) {
      // Every entry after number 0 names a plughw device.
      EXPECT_EQ(outputs[i].Name.rfind("plughw:", 0), 0u);
    }
  }
}

TEST(AudioOutput, OpensAlsaOrFallsBackToTheNullDeviceReportingOnce) {
  std::vector<std::string> reports;
  TAudioFallbackNotice notice([&](const std::string& text) { reports.push_back(text); });
  const TAudioFormat format{44100, 2, 16};
  auto first = OpenAudioOutput(0, format, {}, notice);
  // Two opens share one notice, so a fall-back is reported at most once across both.
  auto second = OpenAudioOutput(0, format, {}, notice);
  const bool fellBack =
      first->Description() == "Nullgerät" || second->Description() == "Nullgerät";
  if (fellBack) {
    EXPECT_EQ(reports, std::vector<std::string>{kNullDeviceFallbackText});
  } else {
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(first->Description(), "ALSA default");
  }
  // Either way the device plays and drains.
  first->Queue(std::vector<std::uint8_t>(441 * 4));
  first->Drain();
  EXPECT_EQ(first->Position(), 441u);
  EXPECT_THROW(OpenAudioOutput(-1, format, {}, notice), EAudioException);
  EXPECT_LE(reports.size(), 1u);
}

TEST(AudioOutput, NumberBeyondTheDevicesFailsOnlyWhereSoundCardsExist) {
  TAudioFallbackNotice notice(nullptr);
  const int beyond = static_cast<int>(AudioOutputDevices().size());
  // More entries than just "default" means sound cards exist.
  if (beyond > 1) {
    EXPECT_THROW(OpenAudioOutput(beyond, {44100, 2, 16}, {}, notice), EAudioException);
  } else {
    EXPECT_EQ(OpenAudioOutput(beyond, {44100, 2, 16}, {}, notice)->Description(), "Nullgerät");
    EXPECT_TRUE(notice.Reported());
  }
}

// Each sample is stored as little-endian two's complement, low byte first.
std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> b;
  for (std::int16_t s : samples) {
    const auto u = static_cast<std::uint16_t>(s);
    b.push_back(static_cast<std::uint8_t>(u & 0xFF));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return b;
}

TEST(SoftVolume, ScalesLeftAndRightApart) {
  auto stereo = Pcm16({32767, 32767, -32768, -32768, 1000, -1000});
  // Left at half volume and right silenced: 32767 becomes 16384, -32768 becomes -16384, 1000
  // becomes 500, and every right sample becomes 0.
  ApplySoftVolume(stereo, {44100, 2, 16}, MakeVolume(0x8000, 0));
  EXPECT_EQ(stereo, Pcm16({16384, 0, -16384, 0, 500, 0}));

  auto mono = Pcm16({20000, -20000});
  ApplySoftVolume(mono, {44100, 1, 16}, MakeVolume(0xFFFF, 0));  // mono follows left
  EXPECT_EQ(mono, Pcm16({20000, -20000}));

  std::vector<std::uint8_t> eight{0xFF, 0x00, 0x80, 0x00};
  // 8-bit samples are unsigned around 0x80. With left at 0, both 0xFF and 0x80 become 0x80; with
  // right at half, 0x00 (-128) becomes 0x40 (-64).
  ApplySoftVolume(eight, {8000, 2, 8}, MakeVolume(0, 0x8000));
  EXPECT_EQ(eight, (std::vector<std::uint8_t>{0x80, 0x40, 0x80, 0x40}));

  auto full = Pcm16({-32768, 123, 32767});
  const auto before = full;
  // At kAudioVolumeMax every sample, the extremes included, stays as it was.
  ApplySoftVolume(full, {44100, 1, 16}, kAudioVolumeMax);
  EXPECT_EQ(full, before);
}

}  // namespace
