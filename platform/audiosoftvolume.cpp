/*
 * Scales interleaved 8- or 16-bit PCM in place by a gain taken from one half of a volume word. The
 * channel index modulo 2 picks the left or right gain. The bytes are left untouched at full volume
 * or when the format has no channels.
 */
#include "platform/audiosoftvolume.h"

namespace {

// Rounded to nearest, halves away from zero, so that scaling is symmetric.
std::int32_t Scale(std::int32_t sample, std::int32_t gain) {
  // Example with gain 0x8000: sample 1000 gives (32768000 + 32767) / 65535 = 500, and -1000 gives
  // -500, because the offset takes the sign of the product and division truncates toward zero.
  const std::int32_t product = sample * gain;
  return (product + (product < 0 ? -0x7FFF : 0x7FFF)) / 0xFFFF;
}

}  // namespace

void ApplySoftVolume(std::span<std::uint8_t> pcm, const TAudioFormat& format,
                     std::uint32_t volume) {
  if (volume == kAudioVolumeMax || format.Channels == 0) return;
  const std::int32_t gain[2] = {VolumeLeft(volume), VolumeRight(volume)};
  const std::size_t channels = format.Channels;
  if (format.BitsPerSample == 8) {
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      const std::int32_t s = std::int32_t{pcm[i]} - 0x80;
      pcm[i] = static_cast<std::uint8_t>(Scale(s, gain[(i % channels) & 1]) + 0x80);
    }
    return;
  }
  // A trailing odd byte belongs to no 16-bit sample and stays as it is.
  const std::size_t samples = pcm.size() / 2;
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint8_t* p = pcm.data() + 2 * i;
    const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    const std::int32_t scaled = Scale(s, gain[(i % channels) & 1]);
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>(u >> 8);
  }
}
