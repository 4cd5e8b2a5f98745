#pragma once
// The sound library on its recording output: mixed on the test's thread, so
// that what a stream or the mixer produces is compared sample by sample.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"

namespace fmodtest {

class RecordingLibrary : public ::testing::Test {
protected:
  void SetUp() override {
    FSOUND_Close();
    fmodx::SetRecordingOutput(true);
    FSOUND_SetOutput(FSOUND_OUTPUT_NOSOUND);
    ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  }
  void TearDown() override {
    FSOUND_Close();
    fmodx::SetRecordingOutput(false);
  }
};

// Plays the stream from its start on a free channel and records `frames` frames.
std::vector<std::int16_t> PlayAndRecord(FSOUND_STREAM* stream, std::size_t frames);
// The whole file through our decoder core, 16-bit stereo.
std::vector<std::int16_t> DecodeWithCore(const std::string& file);
// The whole file through the ffmpeg program, 16-bit stereo at 44100 Hz.
std::vector<std::int16_t> DecodeWithFFmpeg(const std::string& file);
// The largest difference of two sample runs over `count` samples from the given starts.
int MaxDifference(const std::vector<std::int16_t>& a, std::size_t aFrom, const std::vector<std::int16_t>& b,
                  std::size_t bFrom, std::size_t count);

}  // namespace fmodtest
