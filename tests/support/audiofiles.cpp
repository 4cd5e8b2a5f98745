#include "support/audiofiles.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <tuple>

namespace testsupport {

const std::string& ToneWav(int sampleRate, int channels, double seconds) {
  static std::mutex mutex;
  static TempDir dir;
  static std::map<std::tuple<int, int, double>, std::string> made;
  const std::lock_guard lock(mutex);
  const auto key = std::make_tuple(sampleRate, channels, seconds);
  auto it = made.find(key);
  if (it == made.end()) {
    const std::string file = dir.File("tone-" + std::to_string(sampleRate) + "-" + std::to_string(channels) + "-" +
                                      std::to_string(made.size()) + ".wav");
    WriteToneWav(file, sampleRate, channels, seconds);
    it = made.emplace(key, file).first;
  }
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
  if (!HaveProgram("lame")) return {};
  const std::string mp3 = dir.File(name);
  const std::string wav = ToneWav(sampleRate, channels, seconds);
  if (!RunChecked("lame --quiet " + lameArgs + " " + ShellQuote(wav) + " " + ShellQuote(mp3))) return {};
  return mp3;
}

}  // namespace testsupport
