#pragma once
// The PCM format of an audio output and the exception of the audio devices.

#include <cstdint>
#include <stdexcept>
#include <string>

// Raised by the audio devices with a German message.
class EAudioException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kMinAudioSampleRate = 1000;
inline constexpr std::uint32_t kMaxAudioSampleRate = 768000;
inline constexpr std::uint16_t kMaxAudioChannels = 32;

// Interleaved PCM: 8-bit unsigned or 16-bit signed little-endian samples.
struct TAudioFormat {
  std::uint32_t SampleRate = 44100;
  std::uint16_t Channels = 2;
  std::uint16_t BitsPerSample = 16;

  // Bytes of one sample frame (one sample of every channel).
  std::uint32_t BlockAlign() const { return std::uint32_t{Channels} * (BitsPerSample / 8u); }
  std::uint32_t BytesPerSecond() const { return SampleRate * BlockAlign(); }

  friend bool operator==(const TAudioFormat&, const TAudioFormat&) = default;
};

// Throws EAudioException naming what is wrong with the format.
void ValidateAudioFormat(const TAudioFormat& format);

// "44100 Hz, 16 Bit, Stereo" for messages.
std::string AudioFormatText(const TAudioFormat& format);

// The volume word: low 16 bits left, high 16 bits right, 0xFFFF loudest.
inline constexpr std::uint32_t kAudioVolumeMax = 0xFFFFFFFFu;
inline constexpr std::uint16_t VolumeLeft(std::uint32_t volume) {
  return static_cast<std::uint16_t>(volume & 0xFFFFu);
}
inline constexpr std::uint16_t VolumeRight(std::uint32_t volume) {
  return static_cast<std::uint16_t>(volume >> 16);
}
inline constexpr std::uint32_t MakeVolume(std::uint16_t left, std::uint16_t right) {
  return std::uint32_t{left} | (std::uint32_t{right} << 16);
}
