#pragma once
// Songs made by outside encoders from the generated tone, shared by the suites.

#include <cstdint>
#include <string>

#include "support/testfiles.h"

namespace testsupport {

// A tone WAV (WriteToneWav, default amplitude) made once per run and kept
// until the program ends; the same arguments give the same file.
const std::string& ToneWav(int sampleRate, int channels, double seconds);

// Runs a shell command; a non-zero exit is a test failure that shows the
// command and its output. True when the command succeeded.
bool RunChecked(const std::string& command);

// Encodes ToneWav(sampleRate, channels, seconds) with "lame --quiet <lameArgs>"
// into dir/name. Returns the path; empty when lame is missing or failed (a
// failing lame is a test failure).
std::string EncodeMp3(const TempDir& dir, const std::string& name, const std::string& lameArgs,
                      int sampleRate = 44100, int channels = 2, double seconds = 1.0);

// Copies `mp3` to `out` behind an ID3v2.3 tag of `padding` zero bytes: the
// plug-in's size estimate of the length then comes out too long.
void WriteBehindPaddedTag(const std::string& mp3, const std::string& out, std::uint32_t padding);

// A VBR file without header, `noise` s of noise, then `silence` s of silence:
// its first frame is larger than the average, the size estimate too short.
// Needs sox and lame; empty when either is missing.
std::string EncodeNoiseThenSilence(const TempDir& dir, const std::string& name, double noise, double silence);

}  // namespace testsupport
