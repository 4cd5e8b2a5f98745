// WAV to MP3 through the built encoder library: the signal survives (decoded
// with libmpg123), unsuitable sources are refused with their reason, and no
// half file is ever left under the target's name.

#include "encoding/mp3encoder.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/testfiles.h"
#include "support/wavfiles.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::TempDir;

// The samples start at byte 44, after the plain header whose fields the later byte edits at 32, 34
// and 36 also assume; a trailing odd byte is dropped by the division.
std::vector<std::int16_t> WavSamples(const std::string& file) {
  const Bytes bytes = testsupport::ReadAll(file);
  std::vector<std::int16_t> s((bytes.size() - 44) / 2);
  std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
  return s;
}

// Decodes the whole file with libmpg123 into interleaved 16-bit samples; an empty vector comes
// back when no handle can be made or the file does not open.
std::vector<std::int16_t> DecodeMp3(const std::string& file) {
  mpg123_init();
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  std::vector<std::int16_t> out;
  if (h == nullptr) return out;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (mpg123_open(h, file.c_str()) == MPG123_OK) {
    std::vector<unsigned char> buffer(16384);
    size_t done = 0;
    int rc;
    // The loop goes on while libmpg123 reports success or a new format, and also while bytes were
    // produced, so that the last block, delivered together with MPG123_DONE, is still appended.
    while ((rc = mpg123_read(h, buffer.data(), buffer.size(), &done)) == MPG123_OK || rc == MPG123_NEW_FORMAT ||
           done > 0) {
      const auto* p = reinterpret_cast<const std::int16_t*>(buffer.data());
      out.insert(out.end(), p, p + done / 2);
      // Without this break, a final MPG123_DONE that came with bytes would satisfy the condition
      // and read again.
      if (rc == MPG123_DONE) break;
    }
    mpg123_close(h);
  }
  mpg123_delete(h);
  return out;
}

// The best signal-to-noise ratio in dB over the encoder's delay (interleaved samples).
double BestSnr(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& got, int channels) {
  // -100 stays the result when no shift has any noise to measure.
  double best = -100;
  for (std::size_t delay = 0; delay < 3000; ++delay) {
    // The delay counts sample frames, while the shift counts interleaved values: a delay of 576 in
    // stereo skips 1152 values.
    const std::size_t shift = delay * static_cast<std::size_t>(channels);
    if (got.size() <= shift) break;
    // Only the overlap is compared, so a decoded stream longer than the source does not count
    // against it.
    const std::size_t n = std::min(ref.size(), got.size() - shift);
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double d = static_cast<double>(ref[i]) - got[i + shift];
      signal += static_cast<double>(ref[i]) * ref[i];
      noise += d * d;
    }
    // Example: a signal energy 100 times the noise energy gives 10·log10(100) = 20 dB, which is
    // the threshold the round-trip test asks for.
    if (noise > 0) best = std::max(best, 10 * std::log10(signal / noise));
  }
  return best;
}

class Mp3EncoderTest : public ::testing::Test {
protected:
  std::string Wav(const std::string& name, int rate, int channels, double seconds) {
    const std::string file = dir_.File(name);
    testsupport::WriteToneWav(file, rate, channels, seconds);
    return file;
  }
  // Any entry whose name begins with a dot counts as a leftover part file.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      if (e.path().filename().string().rfind(".", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  }
  // Gives the encoder's exception text, or an empty string when the call returns without throwing;
  // every call writes to out.mp3.
  std::string Refusal(const std::string& source, const TMp3Settings& settings = {}) {
    try {
      EncodeWaveToMp3(library_, source, dir_.File("out.mp3"), settings);
    } catch (const EMp3Encoder& e) {
      return e.what();
    }
    return "";
  }

  TempDir dir_;
  // The constructor throws EMp3Encoder when the library file is missing, as the last test shows.
  TBladeEncLibrary library_{MELVOX_BLADEENC_PATH};
};

TEST_F(Mp3EncoderTest, StereoAndMonoRoundTripsKeepTheSignal) {
  for (int channels : {2, 1}) {
    const std::string wav = Wav("tone" + std::to_string(channels) + ".wav", 44100, channels, 2.0);
    const std::string mp3 = dir_.File("tone" + std::to_string(channels) + ".mp3");
    TMp3Settings settings;
    settings.Channels = channels;
    ASSERT_TRUE(EncodeWaveToMp3(library_, wav, mp3, settings));
    // The new file must be readable by others.
    EXPECT_EQ(fs::status(mp3).permissions() & fs::perms::others_read, fs::perms::others_read);
    const auto decoded = DecodeMp3(mp3);
    const auto source = WavSamples(wav);
    // The decoded stream may carry encoder delay and padding, but never fewer samples than the
    // source.
    ASSERT_GE(decoded.size(), source.size()) << channels;
    EXPECT_GE(BestSnr(source, decoded, channels), 20.0) << channels;
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Mp3EncoderTest, UnsuitableSourcesAreRefusedWithTheirReason) {
  const std::string text = dir_.File("text.wav");
  testsupport::WriteText(text, "kein RIFF, nur Text, aber lang genug für einen Kopf");
  EXPECT_EQ(Refusal(text), "Ungültige Wave-Datei (WAVE fehlt)");

  // A RIFF WAVE with only an empty LIST chunk; the RIFF size becomes 20 - 8 = 12.
  Bytes noFmt = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 0, 0, 0, 0};
  noFmt[4] = static_cast<std::uint8_t>(noFmt.size() - 8);
  testsupport::WriteAll(dir_.File("nofmt.wav"), noFmt);
  EXPECT_EQ(Refusal(dir_.File("nofmt.wav")), "Ungültige Wave-Datei (fmt fehlt)");

  // 8-bit PCM: bits and block align changed in a valid file.
  const std::string eight = Wav("eight.wav", 44100, 2, 0.2);
  Bytes b = testsupport::ReadAll(eight);
  // Offset 32 is the block align and offset 34 the bits per sample: 2 channels of 8 bits give a
  // block align of 2.
  b[32] = 2;
  b[34] = 8;
  testsupport::WriteAll(eight, b);
  EXPECT_EQ(Refusal(eight), "Ungültige Wave-Datei (nur unkomprimierte 16 Bit PCM-Waves erlaubt)");

  // Under default settings, both a 22050 Hz stereo source and a 44100 Hz mono source are refused
  // with the same text.
  EXPECT_EQ(Refusal(Wav("low.wav", 22050, 2, 0.2)),
            "Wave-Datei ist inkompatibel mit aktuellen MP3-Einstellungen (Frequenz und Kanäle)");
  EXPECT_EQ(Refusal(Wav("mono.wav", 44100, 1, 0.2)),
            "Wave-Datei ist inkompatibel mit aktuellen MP3-Einstellungen (Frequenz und Kanäle)");

  // The data chunk renamed away.
  const std::string noData = Wav("nodata.wav", 44100, 2, 0.2);
  b = testsupport::ReadAll(noData);
  // Offset 36 holds the data chunk's id, so renaming it leaves the file without a data chunk.
  std::memcpy(b.data() + 36, "junk", 4);
  testsupport::WriteAll(noData, b);
  EXPECT_EQ(Refusal(noData), "Ungültige Wave-Datei (data fehlt)");

  // None of the refusals may leave a target behind.
  EXPECT_FALSE(fs::exists(dir_.File("out.mp3")));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Mp3EncoderTest, ACancelledEncodingLeavesTheOldTargetAndNoPart) {
  const std::string wav = Wav("long.wav", 44100, 2, 3.0);
  const std::string mp3 = dir_.File("long.mp3");
  testsupport::WriteText(mp3, "alte Datei");
  int calls = 0;
  // The callback answers false on its 20th call, which cancels the encoding and makes the call
  // return false.
  EXPECT_FALSE(EncodeWaveToMp3(library_, wav, mp3, {}, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_LE(done, total);
    return ++calls < 20;
  }));
  EXPECT_EQ(calls, 20);
  EXPECT_EQ(testsupport::ReadAll(mp3), (Bytes{'a', 'l', 't', 'e', ' ', 'D', 'a', 't', 'e', 'i'}));
  EXPECT_TRUE(Leftovers().empty());
}

TEST(BladeEncLibrary, CallsCheckTheirArgumentsAndAMissingLibraryIsNamed) {
  TBladeEncLibrary library(MELVOX_BLADEENC_PATH);
  BE_CONFIG config{};
  config.dwConfig = 7;
  std::uint32_t samples = 0, size = 0;
  HBE_STREAM stream = 0;
  EXPECT_EQ(library.InitStream(&config, &samples, &size, &stream), BE_ERR_INVALID_FORMAT);
  config.dwConfig = BE_CONFIG_MP3;
  config.format.mp3.dwSampleRate = 44100;
  config.format.mp3.byMode = BE_MP3_MODE_JSTEREO;
  config.format.mp3.wBitrate = 999;
  EXPECT_EQ(library.InitStream(&config, &samples, &size, &stream), BE_ERR_INVALID_FORMAT_PARAMETERS);
  config.format.mp3.wBitrate = 128;
  ASSERT_EQ(library.InitStream(&config, &samples, &size, &stream), BE_ERR_SUCCESSFUL);
  // 2304 is 1152 samples per channel times 2 channels.
  EXPECT_EQ(samples, 2304u);
  std::vector<std::int16_t> pcm(samples + 2);
  std::vector<std::uint8_t> out(size);
  std::uint32_t bytes = 0;
  // A count above the chunk size the stream reported, or the odd count 3, is rejected; exactly one
  // chunk is accepted.
  EXPECT_EQ(library.EncodeChunk(stream, samples + 2, pcm.data(), out.data(), &bytes), BE_ERR_INVALID_FORMAT_PARAMETERS);
  EXPECT_EQ(library.EncodeChunk(stream, 3, pcm.data(), out.data(), &bytes), BE_ERR_INVALID_FORMAT_PARAMETERS);
  EXPECT_EQ(library.EncodeChunk(stream, samples, pcm.data(), out.data(), &bytes), BE_ERR_SUCCESSFUL);
  EXPECT_EQ(library.DeinitStream(stream, out.data(), &bytes), BE_ERR_SUCCESSFUL);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(library.CloseStream(stream), BE_ERR_SUCCESSFUL);
  // Once a stream is closed, its handle is no longer valid for closing or encoding.
  EXPECT_EQ(library.CloseStream(stream), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(library.EncodeChunk(stream, 0, pcm.data(), out.data(), &bytes), BE_ERR_INVALID_HANDLE);
  EXPECT_EQ(library.Version().byMajorVersion, 3);

  try {
    // FAIL is reached only if loading the missing library does not throw.
    TBladeEncLibrary missing("/nicht/da/bladeenc.so");
    FAIL();
  } catch (const EMp3Encoder& e) {
    EXPECT_STREQ(e.what(), "Die BladeEncoder DLL konnte nicht gefunden werden. Konvertieren in MP3 is nicht möglich,");
  }
}

}  // namespace
