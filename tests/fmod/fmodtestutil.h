#pragma once
// The sound library on its recording output (support/recordinglibrary.h) and
// the decoders its streams are compared with.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"
#include "support/recordinglibrary.h"

namespace fmodtest {

using RecordingLibrary = testsupport::TRecordingLibrary;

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
