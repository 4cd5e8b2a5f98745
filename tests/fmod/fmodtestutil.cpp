/*
 * Turns audio into interleaved 16-bit stereo sample vectors in three ways: playing a library
 * stream and recording the mixer output, decoding an MPEG file with the decoder core, and letting
 * ffmpeg decode to raw PCM. MaxDifference then compares two such vectors from chosen offsets.
 * Tests decode a reference with the core or ffmpeg and compare it with what a stream played.
 */
#include "fmod/fmodtestutil.h"

#include <algorithm>
#include <cstdlib>

#include "codec/mpeg/mpeg_decoder.h"
#include "support/audiofiles.h"
#include "support/testfiles.h"

namespace fmodtest {

std::vector<std::int16_t> PlayAndRecord(FSOUND_STREAM* stream, std::size_t frames) {
  EXPECT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0), 0);
  std::vector<std::int16_t> pcm = fmodx::Record(frames);
  // Forces exactly frames stereo frames: resize truncates a longer recording or pads a shorter one
  // with zeros.
  pcm.resize(frames * 2);
  return pcm;
}

std::vector<std::int16_t> DecodeWithCore(const std::string& file) {
  TMpegFileInput input(file);
  TMpegDecoder decoder(input);
  std::vector<std::int16_t> all, frame(kMaxFramePcm);
  for (;;) {
    const TDecodedFrame f = decoder.DecodeFrame(frame);
    // Any status other than Frame ends the loop, whether it means the end of the file or an error.
    if (f.status != TDecodeStatus::Frame) break;
    // Each decoded frame holds f.samples stereo frames, so twice that many values are appended.
    all.insert(all.end(), frame.begin(), frame.begin() + 2 * f.samples);
  }
  return all;
}

std::vector<std::int16_t> DecodeWithFFmpeg(const std::string& file) {
  const std::string raw = file + ".raw";
  // The raw file lies beside the source, and -y overwrites one left from an earlier run.
  testsupport::RunChecked("ffmpeg -v quiet -y -i " + testsupport::ShellQuote(file) + " -f s16le -ac 2 -ar 44100 " +
                          testsupport::ShellQuote(raw));
  const testsupport::Bytes bytes = testsupport::ReadAll(raw);
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pcm;
}

int MaxDifference(const std::vector<std::int16_t>& a, std::size_t aFrom, const std::vector<std::int16_t>& b,
                  std::size_t bFrom, std::size_t count) {
  int worst = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Running past either vector returns 65536, above the largest real difference of 65535, so a
    // short run never passes an equality check.
    if (aFrom + i >= a.size() || bFrom + i >= b.size()) return 65536;
    // The samples are promoted to int before subtracting, so 32767 against -32768 gives 65535
    // without overflow.
    worst = std::max(worst, std::abs(a[aFrom + i] - b[bFrom + i]));
  }
  return worst;
}

}  // namespace fmodtest
