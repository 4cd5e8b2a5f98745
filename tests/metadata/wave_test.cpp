/*
 * Tests the WAVE header reader on RIFF files built byte by byte in memory, on a generated tone
 * file and, where sox is installed, on sox output. Put, Chunk, Format and Riff build little-endian
 * chunks. Read passes the bytes through a memory source and keeps every value reported to the
 * callback, and FailureOf turns an EWaveInfo into its message. The cases cover format text,
 * bitrate, length, frame size, channel mode, data start and the message for each missing or short
 * chunk.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "metadata/wavinfo.h"
#include "support/audiofiles.h"
#include "support/wavfiles.h"

namespace {

using testsupport::Bytes;

// Little-endian: the low n bytes of v, lowest first, so 0x1234 with n 2 gives 34 12.
void Put(Bytes& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The declared size can differ from the data, which builds chunks that claim more than they hold;
// odd data gets a zero pad byte that the declared size does not count.
void Chunk(Bytes& out, const char* id, const Bytes& data, std::uint32_t declared) {
  out.insert(out.end(), id, id + 4);
  Put(out, declared, 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(0);
}
void Chunk(Bytes& out, const char* id, const Bytes& data) {
  Chunk(out, id, data, static_cast<std::uint32_t>(data.size()));
}
Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg, std::uint16_t align,
             std::uint16_t bits) {
  Bytes f;
  Put(f, tag, 2);
  Put(f, channels, 2);
  Put(f, rate, 4);
  Put(f, avg, 4);
  Put(f, align, 2);
  Put(f, bits, 2);
  return f;
}
// The RIFF size counts the 4-byte form type and the body, not the 8-byte RIFF header.
Bytes Riff(const char* form, const Bytes& body) {
  Bytes out = {'R', 'I', 'F', 'F'};
  Put(out, body.size() + 4, 4);
  out.insert(out.end(), form, form + 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct TWaveRead {
  TID3Tag Tag;
  std::uint64_t DataStart = 0;
  std::map<std::string, std::int64_t> Values;
};

TWaveRead Read(const Bytes& file) {
  TWaveRead r;
  TMMIOMemorySource source(file);
  // std::get throws std::bad_variant_access when a value is not int64_t, so a value of any other
  // type fails the test.
  r.DataStart = ReadWaveInfo(source, r.Tag, [&](const std::string& name, const TTagValue& value) {
    r.Values[name] = std::get<std::int64_t>(value);
  });
  return r;
}

// Returns no error when nothing throws, so the comparison shows what was expected.
std::string FailureOf(const Bytes& file) {
  try {
    Read(file);
  } catch (const EWaveInfo& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(WaveInfo, ReadsTheFormatOfA16BitStereoFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("tone.wav");
  testsupport::WriteToneWav(path, 44100, 2, 10.0);  // 1,764,000 data bytes
  TID3Tag tag;
  std::map<std::string, std::int64_t> values;
  const std::uint64_t dataStart = ReadWaveInfo(path, tag, [&](const std::string& name, const TTagValue& value) {
    values[name] = std::get<std::int64_t>(value);
  });
  EXPECT_EQ(tag.FormatText, "Wave 1 44100 Hz 16 Bit Stereo");
  // 176400 bytes a second × 8 / 1000 is 1411.2, kept as 1411; a frame is 2 channels × 2 bytes.
  EXPECT_EQ(tag.Bitrate, 1411);
  EXPECT_EQ(tag.Length, 10);
  EXPECT_EQ(tag.FrameLength, 4);
  EXPECT_EQ(tag.ChannelMode, 2);
  EXPECT_EQ(tag.SampleRate, 44100);
  EXPECT_EQ(values.at("DataSize"), 1764000);
  EXPECT_EQ(values.at("AvgBytesPerSec"), 176400);
  EXPECT_EQ(values.at("DataStartPos"), static_cast<std::int64_t>(dataStart));
  for (const char* name : {"FormatSize", "FormatTag", "Channels", "SamplesPerSec", "BlockAlign"})
    EXPECT_TRUE(values.count(name)) << name;
}

TEST(WaveInfo, ReadsSoxFilesOfEveryLayout) {
  if (!testsupport::HaveProgram("sox")) GTEST_SKIP() << "sox is not installed";
  testsupport::TempDir dir;
  struct TCase {
    int Channels, Bits;
    const char* Text;
    int Mode;
  };
  for (const TCase& c : {TCase{1, 8, "Mono", 1}, TCase{2, 16, "Stereo", 2}, TCase{2, 24, "Stereo", 2},
                         TCase{6, 16, "Surround (5.1)", 6}, TCase{3, 16, "3 Kanäle", 0}}) {
    SCOPED_TRACE(c.Text);
    // Every case uses one path, and sox overwrites it each time.
    const std::string path = dir.File("s.wav");
    ASSERT_TRUE(testsupport::RunChecked("sox -n -r 22050 -c " + std::to_string(c.Channels) + " -b " +
                                        std::to_string(c.Bits) + " " + testsupport::ShellQuote(path) +
                                        " synth 2 sine 440"));
    TID3Tag tag;
    ReadWaveInfo(path, tag);
    const int bytes = c.Channels * c.Bits / 8;
    // The bit count shown is 16 whatever the file holds; sox writes WAVE_FORMAT_EXTENSIBLE beyond 2 channels or 16 bits.
    const int formatTag = c.Channels > 2 || c.Bits > 16 ? 65534 : 1;
    EXPECT_EQ(tag.FormatText, "Wave " + std::to_string(formatTag) + " 22050 Hz 16 Bit " + c.Text);
    EXPECT_EQ(tag.ChannelMode, c.Mode);
    EXPECT_EQ(tag.FrameLength, bytes);
    // Integer division: 6 channels of 16 bits give 12 bytes, and 22050 × 96 / 1000 = 2116.
    EXPECT_EQ(tag.Bitrate, 22050 * bytes * 8 / 1000);
    EXPECT_EQ(tag.Length, 2);
  }
}

TEST(WaveInfo, ChannelTexts) {
  EXPECT_EQ(WaveChannelText(4), "Surround (4.0)");
  EXPECT_EQ(WaveChannelText(7), "Surround (6.1)");
  EXPECT_EQ(WaveChannelText(8), "Surround (7.1)");
  EXPECT_EQ(WaveChannelText(5), "5 Kanäle");
}

TEST(WaveInfo, MalformedFilesRaiseTheirMessages) {
  const Bytes fmt = Format(1, 2, 44100, 176400, 4, 16);
  Bytes body;
  Chunk(body, "fmt ", fmt);
  Chunk(body, "data", Bytes(8, 0));
  EXPECT_EQ(FailureOf(Riff("AVI ", body)), "Ungültige Wave-Datei (WAVE fehlt)");
  // A bare RIFF with no size or form type gives the same message as a wrong form type.
  EXPECT_EQ(FailureOf(Bytes{'R', 'I', 'F', 'F'}), "Ungültige Wave-Datei (WAVE fehlt)");

  Bytes noFmt;
  Chunk(noFmt, "data", Bytes(8, 0));
  EXPECT_EQ(FailureOf(Riff("WAVE", noFmt)), "Ungültige Wave-Datei (fmt fehlt)");

  Bytes shortFmt;
  Chunk(shortFmt, "fmt ", fmt, 4000);  // claims more than the file holds
  EXPECT_EQ(FailureOf(Riff("WAVE", shortFmt)), "Ungültige Wave-Datei (Lesefehler)");

  Bytes noData;
  Chunk(noData, "fmt ", fmt);
  // A 3-byte LIST chunk, padded to 4, ends the file, so no data chunk follows.
  Chunk(noData, "LIST", Bytes(3, 0));
  EXPECT_EQ(FailureOf(Riff("WAVE", noData)), "Ungültige Wave-Datei (data fehlt)");

  TID3Tag tag;
  EXPECT_THROW(ReadWaveInfo("/nonexistent/file.wav", tag), EWaveInfo);
}

TEST(WaveInfo, OddSizesZeroRatesAndTruncatedDataGiveSoundValues) {
  // An odd chunk before the format is skipped with its pad byte; a zero byte rate
  // gives length 0; a data chunk longer than the file counts with what is there.
  Bytes body;
  Chunk(body, "junk", Bytes(3, 9));
  // The average byte rate is 0, so length and bitrate are 0; 8 bits per sample still shows as 16.
  Chunk(body, "fmt ", Format(1, 1, 8000, 0, 1, 8));
  Chunk(body, "data", Bytes(100, 0));
  TWaveRead r = Read(Riff("WAVE", body));
  EXPECT_EQ(r.Tag.Length, 0);
  EXPECT_EQ(r.Tag.Bitrate, 0);
  EXPECT_EQ(r.Tag.FormatText, "Wave 1 8000 Hz 16 Bit Mono");

  Bytes cut;
  Chunk(cut, "fmt ", Format(1, 1, 8000, 8000, 1, 8));
  // Declares 0xFFFFFFF0 bytes but holds 16000: the length uses what is there, 16000 / 8000 = 2 s,
  // while DataSize reports the declared value.
  Chunk(cut, "data", Bytes(16000, 0), 0xFFFFFFF0u);
  r = Read(Riff("WAVE", cut));
  EXPECT_EQ(r.Tag.Length, 2);
  EXPECT_EQ(r.Values.at("DataSize"), 0xFFFFFFF0);
  // 12 for the RIFF header and form type, 8 + 16 for the format chunk, 8 for the data header: 44.
  EXPECT_EQ(r.DataStart, 12u + 8u + 16u + 8u);

  // A format chunk of 14 bytes (no bits per sample) is read with what it has.
  Bytes shortFormat;
  Bytes f = Format(1, 2, 11025, 44100, 4, 16);
  // Cutting to 14 bytes drops bits per sample; 44100 data bytes at 44100 a second give 1 s.
  f.resize(14);
  Chunk(shortFormat, "fmt ", f);
  Chunk(shortFormat, "data", Bytes(44100, 0));
  r = Read(Riff("WAVE", shortFormat));
  EXPECT_EQ(r.Tag.Length, 1);
  EXPECT_EQ(r.Tag.ChannelMode, 2);
}
