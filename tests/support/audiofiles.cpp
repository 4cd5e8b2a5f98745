/*
 * Makes test audio files for the suites: ToneWav writes each tone WAV once into a temporary folder
 * that lasts for the whole run and hands back its cached path. The encoders build on it or on sox,
 * run lame through RunChecked, and return an empty path when a program is missing, so callers can
 * skip. WriteBehindPaddedTag puts an encoded file behind a zero-filled ID3v2.3 tag.
 */
#include "support/audiofiles.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <tuple>

namespace testsupport {

const std::string& ToneWav(int sampleRate, int channels, double seconds) {
  // The cache and its folder are shared by every caller, so the lock makes the lookup and the
  // write one step when tests run in several threads.
  static std::mutex mutex;
  static TempDir dir;
  static std::map<std::tuple<int, int, double>, std::string> made;
  const std::lock_guard lock(mutex);
  const auto key = std::make_tuple(sampleRate, channels, seconds);
  auto it = made.find(key);
  if (it == made.end()) {
    // The seconds are not part of the name; the map's size keeps names apart, so tones of the same
    // rate and channels but different lengths get separate files.
    const std::string file = dir.File("tone-" + std::to_string(sampleRate) + "-" + std::to_string(channels) + "-" +
                                      std::to_string(made.size()) + ".wav");
    WriteToneWav(file, sampleRate, channels, seconds);
    it = made.emplace(key, file).first;
  }
  // The reference stays valid because std::map never moves its elements and the map is never
  // cleared.
  return it->second;
}

bool RunChecked(const std::string& command) {
  std::string output;
  const int rc = Run(command, &output);
  EXPECT_EQ(rc, 0) << command << "\n" << output;
  return rc == 0;
}

std::string EncodeMp3(const TempDir& dir, const std::string& name, const std::string& lameArgs, int sampleRate,
                      int channels, double seconds) {
  // An empty path tells the caller that lame is missing; it is not a failure.
  if (!HaveProgram("lame")) return {};
  const std::string mp3 = dir.File(name);
  const std::string wav = ToneWav(sampleRate, channels, seconds);
  if (!RunChecked("lame --quiet " + lameArgs + " " + ShellQuote(wav) + " " + ShellQuote(mp3))) return {};
  return mp3;
}

void WriteBehindPaddedTag(const std::string& mp3, const std::string& out, std::uint32_t padding) {
  // The tag size is stored synchsafe, as four 7-bit groups. A padding of 1000 gives the bytes 0,
  // 0, 7, 104, since 1000 >> 7 is 7 and 1000 & 0x7F is 104.
  Bytes file = {'I', 'D', '3', 3, 0, 0,
                static_cast<std::uint8_t>(padding >> 21 & 0x7F), static_cast<std::uint8_t>(padding >> 14 & 0x7F),
                static_cast<std::uint8_t>(padding >> 7 & 0x7F), static_cast<std::uint8_t>(padding & 0x7F)};
  // The 10 header bytes are followed by padding zeros, so the audio starts at offset 10 + padding.
  file.resize(10 + padding, 0);
  const Bytes audio = ReadAll(mp3);
  file.insert(file.end(), audio.begin(), audio.end());
  WriteAll(out, file);
}

std::string EncodeNoiseThenSilence(const TempDir& dir, const std::string& name, double noise, double silence) {
  if (!HaveProgram("sox") || !HaveProgram("lame")) return {};
  const std::string wav = dir.File(name + ".wav");
  const std::string out = dir.File(name);
  // sox joins two synth segments with ':', the second a sine at volume 0. lame -t leaves out the
  // VBR info frame, -V0 encodes VBR and -b 32 sets the lowest bitrate.
  if (!RunChecked("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " synth " + std::to_string(noise) +
                  " whitenoise vol 0.5 : synth " + std::to_string(silence) + " sine 440 vol 0 && lame --quiet -t -V0 -b 32 " +
                  ShellQuote(wav) + " " + ShellQuote(out)))
    return {};
  return out;
}

}  // namespace testsupport
