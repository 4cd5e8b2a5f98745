// Layer III frame driver: side information, the bit reservoir and the per-granule
// pipeline.

#include "codec/mpeg/layer3.h"

#include <algorithm>
#include <cstring>

// Decodes one Layer III frame at a time. DecodeFrame reads the side information, appends the
// frame's main data to a reservoir kept across frames and runs DecodeGranule once per granule.
// DecodeGranule passes each channel through scale factors, Huffman decoding and requantisation,
// joins the channels for stereo, then reorders, reduces aliases and synthesises. The reservoir,
// the overlap buffers and the scale factors (reused through scfsi) carry over between frames, and
// Reset clears all three.
void TLayer3Decoder::Reset() {
  reservoirLength_ = 0;
  std::memset(overlap_, 0, sizeof overlap_);
  sf_[0] = sf_[1] = TScaleFactors{};
}

bool TLayer3Decoder::DecodeFrame(const TFrameHeader& header, const std::uint8_t* body,
                                 TSubbandBlock& out) {
  const int nch = header.channels;
  const int granules = header.Lsf() ? 1 : 2;
  out.slots = 18 * granules;
  out.channels = nch;

  // Side information is 17 or 32 bytes in MPEG-1 and 9 or 17 in LSF (mono or stereo), plus 2 CRC
  // bytes; for example, MPEG-1 stereo with CRC gives 34.
  const int sideBytes = (header.Lsf() ? (nch == 1 ? 9 : 17) : (nch == 1 ? 17 : 32)) +
                        (header.crc ? 2 : 0);
  const int bodyLength = std::max(0, header.bodyLength);
  const int mainBytes = std::max(0, bodyLength - sideBytes);
  const std::uint8_t* side = body + (header.crc ? 2 : 0);
  // The reader excludes the CRC and is clamped to the body, so a short body never reads past it.
  TBitReader sideBits(side, static_cast<std::size_t>(std::max(0, std::min(bodyLength, sideBytes) -
                                                                     (header.crc ? 2 : 0))));
  const bool sideOk = bodyLength >= sideBytes && ReadSideInfo(sideBits, header, si_);

  // Main data starts main_data_begin bytes before this frame's main data, in the
  // bytes kept from earlier frames (ISO/IEC 11172-3 2.4.3.4.2).
  const bool reservoirOk = sideOk && si_.mainDataBegin <= reservoirLength_;
  // If the side information fails, start is the reservoir end and nothing is read from it.
  const int start = reservoirLength_ - (sideOk ? si_.mainDataBegin : 0);
  // New main data is appended even on failure, so later frames can still refer back to it.
  std::copy(body + sideBytes, body + sideBytes + mainBytes,
            reservoir_.begin() + reservoirLength_);
  const int total = reservoirLength_ + mainBytes;
  // The 8 zero bytes past the data keep TMainDataReader's Peek32 inside the buffer.
  std::fill(reservoir_.begin() + total, reservoir_.begin() + total + 8, 0);

  bool ok = reservoirOk;
  if (ok) {
    TMainDataReader bits(reservoir_.data() + start, static_cast<std::size_t>(total - start) * 8);
    for (int gr = 0; gr < granules; ++gr) DecodeGranule(header, bits, gr, out);
  } else {
    // Silence for this frame; the overlap of the previous frame still fades out.
    for (int gr = 0; gr < granules; ++gr) {
      TGranuleInfo silent;
      for (int ch = 0; ch < nch; ++ch) {
        std::fill(std::begin(xr_[ch]), std::end(xr_[ch]), 0.0);
        HybridSynthesis(silent, xr_[ch], 0, overlap_[ch], out.s[ch], 18 * gr);
      }
    }
  }

  // Keep the newest bytes for the next frame's main_data_begin.
  const int keep = std::min(total, kMaxMainDataBegin);
  // Only the newest bytes are kept, at most 511; for example, total 700 keeps bytes 189 to 699.
  std::copy(reservoir_.begin() + (total - keep), reservoir_.begin() + total, reservoir_.begin());
  reservoirLength_ = keep;
  return ok;
}

void TLayer3Decoder::DecodeGranule(const TFrameHeader& header, TMainDataReader& bits, int gr,
                                   TSubbandBlock& out) {
  const int nch = header.channels;
  const bool lsf = header.Lsf();
  int nonzero[2] = {0, 0};
  for (int ch = 0; ch < nch; ++ch) {
    TGranuleInfo& gi = si_.gr[gr][ch];
    const std::size_t partStart = bits.Position();
    const std::size_t partEnd = partStart + static_cast<std::size_t>(gi.part23Length);
    const bool intensityRight = lsf && ch == 1 && header.mode == 1 && (header.modeExtension & 1);
    if (lsf) {
      ReadScaleFactorsLsf(bits, gi, intensityRight, sf_[ch]);
      // In LSF, preflag is not sent; it is derived from scalefacCompress being 500 or more.
      gi.preflag = (!intensityRight && gi.scalefacCompress >= 500) ? 1 : 0;
    } else {
      ReadScaleFactorsMpeg1(bits, gi, si_.scfsi[ch], gr, sf_[ch]);
    }
    nonzero[ch] = DecodeHuffman(bits, gi, partEnd, header.rateIndex, is_);
    bits.SetPosition(partEnd);  // skips stuffing bits, or backs out of an overrun
    Requantize(gi, sf_[ch], header.rateIndex, lsf, is_, nonzero[ch], xr_[ch]);
  }
  // Both channels must be requantised first, since stereo processing mixes them.
  if (nch == 2) ProcessStereo(header, si_.gr[gr][1], sf_[1], lsf, xr_, nonzero);
  for (int ch = 0; ch < nch; ++ch) {
    const TGranuleInfo& gi = si_.gr[gr][ch];
    // Reordering can raise the nonzero bound, and the later stages use the new value.
    nonzero[ch] = ReorderShortBlocks(gi, header.rateIndex, xr_[ch], nonzero[ch]);
    ReduceAliases(gi, xr_[ch], nonzero[ch]);
    // Granule gr writes slots 18*gr to 18*gr+17.
    HybridSynthesis(gi, xr_[ch], nonzero[ch], overlap_[ch], out.s[ch], 18 * gr);
  }
}
