#include "layer1_encoder.h"

#include <algorithm>
#include <cmath>

namespace dectest {
namespace {

#include "codec/mpeg/synthesis_window.inc"

constexpr int kBitrate = 448;
constexpr int kBitrateIndex = 14;
// Fixed allocation (bits per sample) by subband: fits 448 kbit/s stereo at 48 kHz.
int AllocationBits(int sb) { return sb < 8 ? 7 : sb < 16 ? 5 : sb < 24 ? 3 : 0; }

class TBitWriter {
public:
  // Writes most significant bit first, appending a zero byte at each byte boundary, so out always
  // ends at the last byte touched.
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (pos_ % 8 == 0) out.push_back(0);
      if ((value >> i) & 1u) out.back() |= static_cast<std::uint8_t>(0x80 >> (pos_ % 8));
      ++pos_;
    }
  }
  std::vector<std::uint8_t> out;

private:
  std::size_t pos_ = 0;
};

// CRC-16, polynomial 0x8005, initial value 0xFFFF (ISO/IEC 11172-3 2.4.3.1).
void CrcBits(std::uint16_t& crc, std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool top = (crc >> 15) & 1u;
    const bool bit = (value >> i) & 1u;
    // The register shifts left and takes the polynomial whenever the bit leaving the top differs
    // from the incoming data bit.
    crc = static_cast<std::uint16_t>(crc << 1);
    if (top != bit) crc ^= 0x8005;
  }
}

// Analysis filterbank (ISO/IEC 11172-3 Annex C.1.3) with window C = D / 32.
class TAnalysis {
public:
  TAnalysis() {
    for (int i = 0; i < 512; ++i) {
      const double d = i <= 256 ? kWindowD[i]
                                : ((i % 64 == 0) ? kWindowD[512 - i] : -kWindowD[512 - i]);
      // Uses the same D symmetry as the synthesis window, with the stored integers divided by
      // 65536 and then by 32.
      c_[i] = d / 65536.0 / 32.0;
    }
    for (int k = 0; k < 32; ++k)
      for (int i = 0; i < 64; ++i) m_[k][i] = std::cos((2 * k + 1) * (i - 16) * M_PI / 64.0);
  }
  // Shifts in 32 new samples (oldest first) and returns the 32 subband samples.
  void Run(const double* in, double* out) {
    for (int i = 511; i >= 32; --i) x_[i] = x_[i - 32];
    // Reversed, so that the newest sample (in[31]) lands in x_[0].
    for (int i = 0; i < 32; ++i) x_[i] = in[31 - i];
    double y[64];
    for (int i = 0; i < 64; ++i) {
      double s = 0.0;
      // Windowing and the partial sums over the 8 blocks of 64 happen in one step.
      for (int j = 0; j < 8; ++j) s += c_[i + 64 * j] * x_[i + 64 * j];
      y[i] = s;
    }
    for (int k = 0; k < 32; ++k) {
      double s = 0.0;
      for (int i = 0; i < 64; ++i) s += m_[k][i] * y[i];
      out[k] = s;
    }
  }

private:
  double c_[512];
  double m_[32][64];
  double x_[512] = {};
};

}  // namespace

std::vector<std::uint8_t> EncodeLayer1(const std::vector<std::int16_t>& pcm,
                                       const TLayer1Options& o) {
  const int nch = o.channels;
  // Only whole 384-sample frames are encoded, and any remainder is dropped: 1 s at 48 kHz gives
  // 48000 / 384 = 125 frames.
  const std::size_t frames = pcm.size() / static_cast<std::size_t>(nch) / 384;
  const int frameBytes = (12 * kBitrate * 1000 / o.sampleRate) * 4;
  std::vector<std::uint8_t> stream;
  TAnalysis analysis[2];
  for (std::size_t f = 0; f < frames; ++f) {
    double sb[2][12][32];
    for (int s = 0; s < 12; ++s) {
      for (int ch = 0; ch < nch; ++ch) {
        double in[32];
        for (int i = 0; i < 32; ++i)
          in[i] = pcm[((f * 12 + s) * 32 + i) * nch + ch] / 32768.0;
        analysis[ch].Run(in, sb[ch][s]);
      }
    }
    // Scale factor: the smallest table value at or above the peak of the 12 samples.
    int scf[2][32] = {};
    for (int ch = 0; ch < nch; ++ch) {
      for (int k = 0; k < 32; ++k) {
        double peak = 0.0;
        for (int s = 0; s < 12; ++s) peak = std::max(peak, std::fabs(sb[ch][s][k]));
        int idx = 0;
        while (idx < 62 && 2.0 * std::pow(2.0, -(idx + 1) / 3.0) >= peak) ++idx;
        scf[ch][k] = idx;
      }
    }
    const std::uint32_t mode = nch == 1 ? 3 : 0;
    // Index 1 is 48 kHz, and any other rate is written as index 2 (32 kHz).
    const std::uint32_t srIndex = o.sampleRate == 48000 ? 1 : 2;
    // Bit 20 completes 12 sync bits, bit 19 marks MPEG-1, layer code 3 means Layer I, and a
    // protection bit of 0 announces the CRC.
    const std::uint32_t header = 0xFFE00000u | (1u << 20) | (1u << 19) | (3u << 17) | ((o.crc ? 0u : 1u) << 16) |
                                 (kBitrateIndex << 12) | (srIndex << 10) | (mode << 6);
    TBitWriter w;
    w.Put(header, 32);
    std::uint16_t crc = 0xFFFF;
    CrcBits(crc, header & 0xFFFF, 16);
    TBitWriter body;
    for (int k = 0; k < 32; ++k)
      for (int ch = 0; ch < nch; ++ch) {
        const int bits = AllocationBits(k);
        // An allocation code is bits − 1, and code 0 means the subband is not sent.
        const std::uint32_t a = bits ? static_cast<std::uint32_t>(bits - 1) : 0u;
        body.Put(a, 4);
        CrcBits(crc, a, 4);
      }
    for (int k = 0; k < 32; ++k)
      for (int ch = 0; ch < nch; ++ch)
        if (AllocationBits(k)) body.Put(static_cast<std::uint32_t>(scf[ch][k]), 6);
    for (int s = 0; s < 12; ++s)
      for (int k = 0; k < 32; ++k)
        for (int ch = 0; ch < nch; ++ch) {
          const int bits = AllocationBits(k);
          if (!bits) continue;
          const int levels = (1 << bits) - 1;
          // x is the sample normalised by its scale factor into [−1, 1], then mapped to
          // 0..levels−1: with 7 bits (levels 127), x = 0 gives 63, x = 1 rounds to 127 and is
          // clamped to 126, and x = −1 is clamped to 0.
          const double x = sb[ch][s][k] / (2.0 * std::pow(2.0, -scf[ch][k] / 3.0));
          long v = std::lround((x * levels + levels - 1) / 2.0);
          v = std::clamp<long>(v, 0, levels - 1);
          body.Put(static_cast<std::uint32_t>(v), bits);
        }
    if (o.crc) w.Put(crc, 16);
    std::vector<std::uint8_t> frame = w.out;
    frame.insert(frame.end(), body.out.begin(), body.out.end());
    // Pads the frame with zeros to its nominal length.
    frame.resize(static_cast<std::size_t>(frameBytes), 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

}  // namespace dectest
