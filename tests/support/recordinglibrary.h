#pragma once
// A test fixture with the sound library on its recording output: mixed on the
// test's thread, so that what a stream or the mixer produces is compared
// sample by sample.

#include <gtest/gtest.h>

#include "platform/fmod/fmod.h"
#include "platform/fmod/fmodextras.h"

namespace testsupport {

class TRecordingLibrary : public ::testing::Test {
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

}  // namespace testsupport
