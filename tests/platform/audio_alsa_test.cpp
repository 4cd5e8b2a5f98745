/*
 * Runs TAudioDevice over the ALSA backend opened on alsa-lib's "null" PCM, so queueing, draining,
 * reset and soft volume can be checked without a sound card. Each of the two formats goes through
 * the same steps in its own loop pass. A second test checks that an unknown device name raises
 * EAudioException whose German text names the device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audioalsa.h"
#include "platform/audiodevice.h"

namespace {

// ALSA's "null" PCM plug-in swallows everything at once: the ALSA output runs
// through alsa-lib on machines without a sound card.
TEST(AlsaAudioDevice, PlaysDrainsAndResetsOnTheNullPlugin) {
  for (const TAudioFormat& format : {TAudioFormat{44100, 2, 16}, TAudioFormat{8000, 1, 8}}) {
    SCOPED_TRACE(AudioFormatText(format));
    TAudioDevice device(OpenAlsaBackend("null", format), format);
    EXPECT_EQ(device.Description(), "ALSA null");
    bool separate = false;
    EXPECT_TRUE(device.CanSetVolume(separate));  // no mixer: soft volume
    EXPECT_TRUE(device.SetVolume(0x40004000u));
    std::vector<TAudioDevice::TBlockId> queued;
    for (int i = 0; i < 5; ++i) {
      // Each block is 1001 frames of 0x80 bytes, and Position counts frames, so five drained
      // blocks give 5 × 1001 = 5005.
      queued.push_back(device.Queue(std::vector<std::uint8_t>(format.BlockAlign() * 1001, 0x80)));
    }
    device.Drain();
    EXPECT_EQ(device.TakeFinished(), queued);
    EXPECT_EQ(device.Position(), 5u * 1001);
    device.Queue(std::vector<std::uint8_t>(format.BlockAlign() * 10));
    // The block queued after Drain is dropped by Reset, yet it is still reported finished, and
    // Position starts again at 0.
    device.Reset();
    EXPECT_EQ(device.Position(), 0u);
    EXPECT_EQ(device.TakeFinished().size(), 1u);
  }
}

TEST(AlsaAudioDevice, UnknownDeviceGivesGermanError) {
  try {
    OpenAlsaBackend("melvox_gibt_es_nicht", {44100, 2, 16});
    FAIL() << "opened";
  } catch (const EAudioException& e) {
    EXPECT_NE(std::string(e.what()).find("„melvox_gibt_es_nicht“ lässt sich nicht öffnen"),
              std::string::npos);
  }
}

}  // namespace
