#pragma once
// Layers I and II (ISO/IEC 11172-3 2.4.3.2 and 2.4.3.3; ISO/IEC 13818-3 for the
// lower sampling frequencies): bit allocation, scale factors and dequantised
// subband samples.

#include "codec/mpeg/bit_reader.h"
#include "codec/mpeg/frame_header.h"
#include "codec/mpeg/subband_block.h"

// Scale factor by 6-bit index: 2 * 2^(-index/3) (Table 3-B.1); index 63 is not
// defined and decodes as the smallest value.
double LayerScaleFactor(int index);

// Dequantises a code of a quantiser with `levels` steps (levels = 2^n - 1, or 3, 5, 9
// for grouped codes) to (2v - levels + 1) / levels: the standard's
// C * (s''' + D) for every class of Table 3-B.4.
inline double Dequantise(int code, int levels) {
  return static_cast<double>(2 * code - levels + 1) / static_cast<double>(levels);
}

// Decode one frame's subband samples; `bits` starts after the CRC word.
// Return false when the frame was damaged (samples are then silence).
bool DecodeLayer1(TBitReader& bits, const TFrameHeader& header, TSubbandBlock& out);
bool DecodeLayer2(TBitReader& bits, const TFrameHeader& header, TSubbandBlock& out);
