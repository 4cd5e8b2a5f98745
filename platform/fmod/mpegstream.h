#pragma once
// What opening an MPEG audio stream learns before playing it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMpegStreamInfo {
  int sampleRate = 0;
  int samplesPerFrame = 0;
  std::uint64_t firstAudio = 0;   // byte position of the first audio frame
  std::uint64_t audioBytes = 0;   // bytes from there to the end of the audio
  std::uint64_t endPosition = 0;  // byte behind the last audio frame; 0 = unknown
  std::uint64_t length = 0;       // frames played
  bool exact = false;             // length counted (not estimated)
  std::uint64_t skip = 0;         // decoded samples trimmed at the start
  bool trimEnd = false;           // samples behind `length` are encoder padding
  bool haveToc = false;
  std::array<std::uint8_t, 100> toc{};
  std::vector<std::uint64_t> framePositions;  // accurate mode: byte position of every audio frame
  std::optional<double> trackGain, albumGain;  // from the LAME tag, dB
};

// False when the file does not begin (behind an ID3v2 tag) with two MPEG audio
// frames in a row. Throws EMpegDecoderException when it cannot be read.
bool ReadMpegStreamInfo(const std::string& fileName, bool accurate, TMpegStreamInfo& info);
