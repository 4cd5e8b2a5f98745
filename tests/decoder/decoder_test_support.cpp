/*
 * Provides helpers shared by the decoder tests. They make a noisy test signal that is the same on
 * every run, run the project's decoder over a file or a byte buffer while collecting PCM and frame
 * counts, and decode through mpg123 set for comparable output. They also measure how two PCM
 * buffers differ. Compare and Rms count offsets in stereo pairs and double them into sample
 * indices. DecodeCoreFile and DecodeCoreBytes differ only in the input they wrap before handing it
 * to DecodeCore.
 */
#include "decoder_test_support.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "support/testfiles.h"
#include "support/wavfiles.h"

namespace dectest {

void WriteTestSignal(const std::string& file, int rate, int channels, double seconds) {
  testsupport::WriteToneWav(file, rate, channels, seconds, 0.35);
  // The tone file is read back and edited in place past its 44-byte header.
  testsupport::Bytes b = testsupport::ReadAll(file);
  // A fixed seed makes the noise the same on every run.
  std::mt19937 rng(12345);
  std::normal_distribution<double> noise(0.0, 600.0);
  const std::size_t frames = (b.size() - 44) / (2 * static_cast<std::size_t>(channels));
  // At 44100 Hz a click starts every 11025 frames and lasts 441 frames (rate / 100). It decays
  // with a time constant of 22.05 frames (rate / 2000), and its sign flips every three frames.
  const std::size_t clickEvery = static_cast<std::size_t>(rate) / 4;
  for (std::size_t i = 0; i < frames; ++i) {
    // A decaying click of broadband energy starts every quarter second.
    const std::size_t age = i % clickEvery;
    const double click = age < static_cast<std::size_t>(rate / 100)
                             ? 12000.0 * std::exp(-static_cast<double>(age) / (rate / 2000.0)) *
                                   ((age / 3) % 2 ? 1.0 : -1.0)
                             : 0.0;
    for (int c = 0; c < channels; ++c) {
      std::uint8_t* p = b.data() + 44 + (i * channels + c) * 2;
      double v = static_cast<std::int16_t>(p[0] | (p[1] << 8));
      // The click is added at full strength to the first channel and at 0.6 to the others.
      v += noise(rng) + click * (c == 0 ? 1.0 : 0.6);
      // Clamping before the cast keeps the sum inside the 16-bit range instead of letting it wrap.
      const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
      p[0] = static_cast<std::uint8_t>(s & 0xFF);
      p[1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    }
  }
  testsupport::WriteAll(file, b);
}

TCoreResult DecodeCore(TMpegInput& input, TMpegDecoderOptions options) {
  TCoreResult r;
  TMpegDecoder decoder(input, options);
  std::vector<std::int16_t> buf(kMaxFramePcm);
  for (;;) {
    const TDecodedFrame f = decoder.DecodeFrame(buf);
    // endStatus holds the status that ended the loop, so callers can tell a clean end from an
    // error.
    r.endStatus = f.status;
    if (f.status != TDecodeStatus::Frame) break;
    if (r.frames == 0) r.first = f.format;
    ++r.frames;
    if (f.damaged) ++r.damaged;
    if (f.formatChanged) ++r.formatChanges;
    // f.samples counts pairs, so twice that many values are copied from the interleaved buffer.
    r.pcm.insert(r.pcm.end(), buf.begin(), buf.begin() + 2 * f.samples);
  }
  return r;
}

TCoreResult DecodeCoreFile(const std::string& file, TMpegDecoderOptions options) {
  TMpegFileInput input(file);
  return DecodeCore(input, options);
}

TCoreResult DecodeCoreBytes(const std::vector<std::uint8_t>& bytes, TMpegDecoderOptions options) {
  std::size_t pos = 0;
  TMpegCallbackInput input(
      [&](void* out, std::size_t n) {
        // Reads past the end are cut short and return 0 once pos reaches the size.
        const std::size_t k = std::min(n, bytes.size() - pos);
        std::memcpy(out, bytes.data() + pos, k);
        pos += k;
        return k;
      },
      [&](std::uint64_t p) {
        // A seek beyond the size fails and leaves the position unchanged.
        if (p > bytes.size()) return false;
        pos = static_cast<std::size_t>(p);
        return true;
      },
      [&] { return static_cast<std::int64_t>(bytes.size()); });
  // The lambdas hold bytes and pos by reference, which stay valid because DecodeCore finishes
  // within this call.
  return DecodeCore(input, options);
}

TReferenceResult DecodeReference(const std::string& file) {
  TReferenceResult r;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  // If no handle can be made, the result stays at its default with ok false.
  if (!mh) return r;
  // Gapless mode is removed so that mpg123 also returns the padding samples. Forced stereo and
  // only 16-bit stereo at these rates match the core decoder's output layout.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO, 0.0);
  mpg123_format_none(mh);
  static const long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  for (long rate : kRates) mpg123_format(mh, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(mh, file.c_str()) == MPG123_OK) {
    int channels = 0, encoding = 0;
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
      std::size_t done = 0;
      const int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
      const auto* s = reinterpret_cast<const std::int16_t*>(buf.data());
      // The bytes are kept before the return code is checked, because a call may deliver data
      // along with its status.
      r.pcm.insert(r.pcm.end(), s, s + done / 2);
      if (rc == MPG123_NEW_FORMAT) {
        // A new format only records the rate; reading goes on.
        mpg123_getformat(mh, &r.rate, &channels, &encoding);
        continue;
      }
      if (rc == MPG123_DONE) {
        r.ok = true;
        break;
      }
      // Any other code ends the read with ok left false.
      if (rc != MPG123_OK) break;
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return r;
}

TDiff Compare(const Pcm& a, std::size_t offsetPairs, const Pcm& b) {
  TDiff d;
  const std::size_t off = offsetPairs * 2;
  // An offset past the end of a gives the default, with nothing compared.
  if (off >= a.size()) return d;
  // a is shifted by offsetPairs pairs. With offsetPairs 3, a[6] is compared with b[0], up to the
  // shorter remaining length.
  const std::size_t n = std::min(a.size() - off, b.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const int e = a[off + i] - b[i];
    d.maxAbs = std::max(d.maxAbs, std::abs(e));
    sum += static_cast<double>(e) * e;
  }
  // compared counts pairs, while rms is taken over single samples.
  d.compared = n / 2;
  d.rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  return d;
}

double Rms(const Pcm& pcm, std::size_t fromPairs) {
  double sum = 0.0;
  std::size_t n = 0;
  // Starts at pair fromPairs, which is sample index fromPairs * 2. An empty range gives 0.
  for (std::size_t i = fromPairs * 2; i < pcm.size(); ++i, ++n) sum += double(pcm[i]) * pcm[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

}  // namespace dectest
