#pragma once
// WAV files the tests feed to players, decoders and encoders: 16-bit PCM of
// given samples, a sine tone, a constant level per channel.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A 16-bit PCM WAV file (44-byte header) of interleaved samples.
void WriteWav(const std::string& file, int sampleRate, int channels, const std::vector<std::int16_t>& samples);

// A 16-bit PCM WAV file with a sine tone per channel (different pitch per channel).
void WriteToneWav(const std::string& file, int sampleRate, int channels, double seconds,
                  double amplitude = 0.5);

// A 16-bit stereo WAV file at 44100 Hz whose samples are the constants `left` and `right`.
void WriteLevelWav(const std::string& file, int left, int right, double seconds);

}  // namespace testsupport
