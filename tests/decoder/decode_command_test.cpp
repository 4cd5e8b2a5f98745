// melvox-cli decode end to end: WAV output, German report, usage errors.

#include <gtest/gtest.h>

#include "decoder_test_support.h"
#include "support/audiofiles.h"

namespace {

TEST(DecodeCommand, WritesWavAndReports) {
  // The test needs lame to make its input and skips without it.
  if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
  testsupport::TempDir dir;
  // Half a second of 44100 Hz mono at 64 kbit/s.
  const std::string mp3 = testsupport::EncodeMp3(dir, "in.mp3", "-b 64 -m m", 44100, 1, 0.5);
  ASSERT_FALSE(mp3.empty());
  const std::string out = dir.File("out.wav");
  std::string text;
  const std::string cli = MELVOX_CLI_PATH;
  // --half-rate halves the output rate, 44100 to 22050, which the report and the WAV header both
  // show.
  ASSERT_EQ(testsupport::Run(cli + " decode --half-rate " + mp3 + " " + out, &text), 0) << text;
  EXPECT_NE(text.find("Rahmen: "), std::string::npos);
  EXPECT_NE(text.find("Abtastrate: 44100 Hz"), std::string::npos);
  EXPECT_NE(text.find("Ausgaberate: 22050 Hz"), std::string::npos);
  EXPECT_NE(text.find("Kanäle: 1"), std::string::npos);
  EXPECT_NE(text.find("Benötigte Zeit: "), std::string::npos);
  const testsupport::Bytes w = testsupport::ReadAll(out);
  ASSERT_GT(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  // The WAV header holds the channel count at byte 22; the output is stereo even for mono input.
  EXPECT_EQ(w[22], 2);                            // always two channels
  // The sample rate is the little-endian value at bytes 24 and 25.
  EXPECT_EQ(w[24] | (w[25] << 8), 22050);         // output rate
  const std::uint32_t data = w[40] | (w[41] << 8) | (w[42] << 16) | (std::uint32_t{w[43]} << 24);
  // The data chunk size at bytes 40–43 must equal everything after the 44-byte header.
  EXPECT_EQ(data, w.size() - 44);

  std::string gains;
  // Builds 32 gains, "0.5" followed by 31 ",1", which the equalizer option accepts.
  for (int i = 0; i < 32; ++i) gains += i ? ",1" : "0.5";
  EXPECT_EQ(testsupport::Run(cli + " decode --eq " + gains + " " + mp3 + " " + out, &text), 0);
  // Only three gains is a usage error: exit code 2 and a message naming the equalizer.
  EXPECT_EQ(testsupport::Run(cli + " decode --eq 1,2,3 " + mp3 + " " + out + " 2>&1", &text), 2);
  EXPECT_NE(text.find("Equalizer"), std::string::npos);
  // A file that cannot be opened gives exit code 1.
  EXPECT_EQ(testsupport::Run(cli + " decode " + dir.File("fehlt.mp3") + " " + out + " 2>&1", &text), 1);
  EXPECT_NE(text.find("kann nicht geöffnet werden"), std::string::npos);
  // 1000 zero bytes contain no MPEG audio frame, so decoding fails with exit code 1.
  testsupport::WriteAll(dir.File("leer.mp3"), testsupport::Bytes(1000, 0));
  EXPECT_EQ(testsupport::Run(cli + " decode " + dir.File("leer.mp3") + " " + out + " 2>&1", &text), 1);
  EXPECT_NE(text.find("Keine MPEG-Audio-Rahmen"), std::string::npos);
}

}  // namespace

namespace {

std::uint32_t DataBytes(const testsupport::Bytes& w) {
  // Reads the little-endian data size at bytes 40–43 of a 44-byte WAV header.
  return w[40] | (w[41] << 8) | (w[42] << 16) | (std::uint32_t{w[43]} << 24);
}

TEST(DecodeCommand, ChannelModeChangesGoOnAndARateChangeEndsTheOutput) {
  if (!testsupport::HaveProgram("lame")) GTEST_SKIP() << "lame fehlt";
  testsupport::TempDir dir;
  // A mono intro, then joint stereo: one stream at one rate.
  const std::string mono = testsupport::EncodeMp3(dir, "m.mp3", "-t -b 64 -m m", 44100, 1, 0.5);
  const std::string stereo = testsupport::EncodeMp3(dir, "s.mp3", "-t -b 128 -m j", 44100, 2, 2.0);
  const std::string low = testsupport::EncodeMp3(dir, "l.mp3", "-t -b 64", 22050, 2, 1.0);
  ASSERT_FALSE(mono.empty() || stereo.empty() || low.empty());
  const testsupport::Bytes m = testsupport::ReadAll(mono), s = testsupport::ReadAll(stereo);
  testsupport::Bytes both = m;
  both.insert(both.end(), s.begin(), s.end());
  testsupport::WriteAll(dir.File("both.mp3"), both);
  // The expected frame count is the sum of both parts decoded on their own, since the joined file
  // must decode as one stream.
  const std::uint64_t frames = dectest::DecodeCoreFile(mono).frames + dectest::DecodeCoreFile(stereo).frames;

  const std::string cli = MELVOX_CLI_PATH;
  const std::string out = dir.File("out.wav");
  std::string text;
  ASSERT_EQ(testsupport::Run(cli + " decode " + dir.File("both.mp3") + " " + out + " 2>&1", &text), 0) << text;
  EXPECT_NE(text.find("Rahmen: " + std::to_string(frames) + "\n"), std::string::npos) << text;
  // The switch from mono to joint stereo keeps the rate, so the report mentions no change.
  EXPECT_EQ(text.find("Wechsel"), std::string::npos);
  // Each frame gives 1152 stereo pairs of two 16-bit samples, which is 4 bytes per pair.
  EXPECT_EQ(DataBytes(testsupport::ReadAll(out)), frames * 1152 * 4);

  // A new sample rate does not fit the WAV file: the output ends before it, and says so.
  testsupport::Bytes rates = s;
  const testsupport::Bytes l = testsupport::ReadAll(low);
  rates.insert(rates.end(), l.begin(), l.end());
  testsupport::WriteAll(dir.File("rates.mp3"), rates);
  // The exit code stays 0 at a rate change; only the output is shortened.
  ASSERT_EQ(testsupport::Run(cli + " decode " + dir.File("rates.mp3") + " " + out + " 2>&1", &text), 0) << text;
  EXPECT_NE(text.find("Wechsel der Abtastrate"), std::string::npos) << text;
  // Only the 44100 Hz stereo part reaches the WAV file.
  EXPECT_EQ(DataBytes(testsupport::ReadAll(out)), dectest::DecodeCoreFile(stereo).frames * 1152 * 4);
}

}  // namespace
