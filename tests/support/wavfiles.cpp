/*
 * Builds the whole file in memory as a 44-byte RIFF header followed by the samples, all
 * little-endian, and writes it in one go through WriteAll. The tone and level writers only build
 * the interleaved sample list and pass it to WriteWav.
 */
#include "support/wavfiles.h"

#include <cmath>

#include "support/testfiles.h"

namespace testsupport {

namespace {
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}
}  // namespace

void WriteWav(const std::string& file, int sampleRate, int channels, const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  Bytes b;
  b.reserve(44 + dataBytes);
  PutTag(b, "RIFF");
  // The RIFF size counts everything after this field: the 36 remaining header bytes plus the data.
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(channels));
  Put32(b, static_cast<std::uint32_t>(sampleRate));
  // These are the byte rate and then the block align: 44100 Hz stereo gives 176400 bytes a second
  // and 4 bytes a frame.
  Put32(b, static_cast<std::uint32_t>(sampleRate * channels * 2));
  Put16(b, static_cast<std::uint32_t>(channels * 2));
  Put16(b, 16);
  PutTag(b, "data");
  Put32(b, dataBytes);
  // The cast keeps the two's-complement bit pattern, so -1 is written as FF FF.
  for (const std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
  WriteAll(file, b);
}

void WriteToneWav(const std::string& file, int sampleRate, int channels, double seconds, double amplitude) {
  // The frame count is truncated: 44100 Hz for 0.5 s gives 22050 frames.
  const auto frames = static_cast<std::uint32_t>(sampleRate * seconds);
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
  constexpr double kPi = 3.14159265358979323846;
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Channel 0 gets 440 Hz, channel 1 gets 660 Hz and channel 2 gets 880 Hz.
      const double freq = 440.0 * (1.0 + 0.5 * c);
      const double v = amplitude * std::sin(2.0 * kPi * freq * i / sampleRate);
      // With the default amplitude of 0.5, a full peak would be 0.5 * 32767 = 16383.5, which
      // rounds to 16384.
      samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
    }
  }
  WriteWav(file, sampleRate, channels, samples);
}

void WriteLevelWav(const std::string& file, int left, int right, double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * 44100);
  std::vector<std::int16_t> samples;
  samples.reserve(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples.push_back(static_cast<std::int16_t>(left));
    samples.push_back(static_cast<std::int16_t>(right));
  }
  WriteWav(file, 44100, 2, samples);
}

}  // namespace testsupport
