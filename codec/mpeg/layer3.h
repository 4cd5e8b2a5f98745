#pragma once
// Layer III decoding (ISO/IEC 11172-3 2.4.3.4, ISO/IEC 13818-3): side information,
// main data through the bit reservoir, scale factors, Huffman decoding,
// requantisation, stereo processing, reordering, alias reduction, IMDCT,
// overlap-add and frequency inversion. Produces subband samples for the synthesis.

#include <array>
#include <cstdint>
#include <cstring>

#include "codec/mpeg/bit_reader.h"
#include "codec/mpeg/frame_header.h"
#include "codec/mpeg/layer3_tables.h"
#include "codec/mpeg/subband_block.h"

inline constexpr int kGranuleLines = 576;
inline constexpr int kMaxMainDataBegin = 511;  // 9 bits in MPEG-1
inline constexpr int kReservoirBytes = kMaxMainDataBegin + kMaxFrameBody + 8;

struct TGranuleInfo {
  int part23Length = 0;
  int bigValues = 0;
  int globalGain = 0;
  int scalefacCompress = 0;
  bool windowSwitching = false;
  int blockType = 0;
  bool mixed = false;
  int tableSelect[3] = {0, 0, 0};
  int subblockGain[3] = {0, 0, 0};
  int region0Count = 0;
  int region1Count = 0;
  int preflag = 0;
  int scalefacScale = 0;
  int count1Table = 0;
};

struct TSideInfo {
  int mainDataBegin = 0;
  int scfsi[2][4] = {};
  int granules = 2;
  TGranuleInfo gr[2][2];
};

struct TScaleFactors {
  std::uint8_t l[kLongBands] = {};
  std::uint8_t s[kShortBands][3] = {};
  // Largest value the band's length allows: the "illegal" intensity position of
  // MPEG-2; MPEG-1 uses 7.
  std::uint8_t lMax[kLongBands] = {};
  std::uint8_t sMax[kShortBands] = {};
  int intensityScale = 0;
};

// MSB-first reader over the main data. The buffer carries at least 8 zero bytes
// past `sizeBits`, so a peek never leaves it; past the end it yields zero bits.
class TMainDataReader {
public:
  TMainDataReader(const std::uint8_t* data, std::size_t sizeBits) : data_(data), size_(sizeBits) {}
  std::uint32_t Peek32() const {
    if (pos_ >= size_) return 0;
    std::uint64_t v;
    std::memcpy(&v, data_ + (pos_ >> 3), 8);
    v = __builtin_bswap64(v);
    return static_cast<std::uint32_t>((v << (pos_ & 7)) >> 32);
  }
  std::uint32_t Read(int n) {  // n <= 24
    if (n == 0) return 0;
    const std::uint32_t v = Peek32() >> (32 - n);
    pos_ += static_cast<std::size_t>(n);
    return v;
  }
  void Skip(std::size_t n) { pos_ += n; }
  void SetPosition(std::size_t p) { pos_ = p; }
  std::size_t Position() const { return pos_; }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Stage functions, in pipeline order.
bool ReadSideInfo(TBitReader& bits, const TFrameHeader& header, TSideInfo& si);
void ReadScaleFactorsMpeg1(TMainDataReader& bits, const TGranuleInfo& gi, const int scfsi[4],
                           int granule, TScaleFactors& sf);
void ReadScaleFactorsLsf(TMainDataReader& bits, const TGranuleInfo& gi, bool intensityRight,
                         TScaleFactors& sf);
// Decodes the Huffman part up to bit `partEnd`; returns the count of lines that
// may be nonzero (the rest of `is` is zero).
int DecodeHuffman(TMainDataReader& bits, const TGranuleInfo& gi, std::size_t partEnd,
                  int rateIndex, int is[kGranuleLines]);
void Requantize(const TGranuleInfo& gi, const TScaleFactors& sf, int rateIndex, bool lsf,
                const int is[kGranuleLines], int nonzero, double xr[kGranuleLines]);
void ProcessStereo(const TFrameHeader& header, const TGranuleInfo& gi, const TScaleFactors& sfRight,
                   bool lsf, double xr[2][kGranuleLines], int nonzero[2]);
// Returns the new bound of the nonzero lines.
int ReorderShortBlocks(const TGranuleInfo& gi, int rateIndex, double xr[kGranuleLines],
                       int nonzero);
void ReduceAliases(const TGranuleInfo& gi, double xr[kGranuleLines], int nonzero);
// IMDCT, windowing, overlap-add with `overlap` and frequency inversion; writes 18
// slots of subband samples starting at slot `firstSlot`. `overlap` holds subbands
// 2p and 2p + 1 side by side in [p][i][0] and [p][i][1] (16-byte aligned).
void HybridSynthesis(const TGranuleInfo& gi, const double xr[kGranuleLines], int nonzero,
                     double overlap[kSubbands / 2][18][2], double out[][kSubbands],
                     int firstSlot);

class TLayer3Decoder {
public:
  void Reset();
  // Decodes one frame (body = bytes after the header). Returns false when the
  // frame could not be decoded (silence is written instead).
  bool DecodeFrame(const TFrameHeader& header, const std::uint8_t* body, TSubbandBlock& out);

private:
  void DecodeGranule(const TFrameHeader& header, TMainDataReader& bits, int gr,
                     TSubbandBlock& out);

  std::array<std::uint8_t, kReservoirBytes> reservoir_{};
  int reservoirLength_ = 0;
  TSideInfo si_;
  TScaleFactors sf_[2];
  alignas(64) double xr_[2][kGranuleLines] = {};
  int is_[kGranuleLines + 4] = {};
  alignas(64) double overlap_[2][kSubbands / 2][18][2] = {};
};
