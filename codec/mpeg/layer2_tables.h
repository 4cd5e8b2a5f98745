#pragma once
// Layer II bit-allocation tables: ISO/IEC 11172-3 Tables 3-B.2a to 3-B.2d and the
// lower-sampling-frequency table of ISO/IEC 13818-3 (Table B.1). Each subband lists
// its allocation field width and the quantiser (number of steps) per allocation.

#include <cstdint>

struct TAllocBand {
  std::uint8_t bits;         // width of the allocation field
  std::uint16_t levels[16];  // steps per allocation value; 0 = not allocated
};

struct TAllocTable {
  int sblimit;
  const TAllocBand* bands[30];
};

namespace layer2 {

inline constexpr TAllocBand kA0 = {4, {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191,
                                       16383, 32767, 65535}};
inline constexpr TAllocBand kA1 = {4, {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095,
                                       8191, 65535}};
inline constexpr TAllocBand kA2 = {3, {0, 3, 5, 7, 9, 15, 31, 65535}};
inline constexpr TAllocBand kA3 = {2, {0, 3, 5, 65535}};
inline constexpr TAllocBand kC0 = {4, {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095,
                                       8191, 16383, 32767}};
inline constexpr TAllocBand kC1 = {3, {0, 3, 5, 9, 15, 31, 63, 127}};
inline constexpr TAllocBand kL0 = {4, {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095,
                                       8191, 16383}};
inline constexpr TAllocBand kL1 = {3, {0, 3, 5, 9, 15, 31, 63, 127}};
inline constexpr TAllocBand kL2 = {2, {0, 3, 5, 9}};

// 3-B.2a (27 subbands) and 3-B.2b (30 subbands).
inline constexpr TAllocTable kTableA = {
    27, {&kA0, &kA0, &kA0, &kA1, &kA1, &kA1, &kA1, &kA1, &kA1, &kA1, &kA1, &kA2, &kA2, &kA2, &kA2,
         &kA2, &kA2, &kA2, &kA2, &kA2, &kA2, &kA2, &kA2, &kA3, &kA3, &kA3, &kA3}};
inline constexpr TAllocTable kTableB = {
    30, {&kA0, &kA0, &kA0, &kA1, &kA1, &kA1, &kA1, &kA1, &kA1, &kA1, &kA1, &kA2, &kA2, &kA2, &kA2,
         &kA2, &kA2, &kA2, &kA2, &kA2, &kA2, &kA2, &kA2, &kA3, &kA3, &kA3, &kA3, &kA3, &kA3, &kA3}};
// 3-B.2c (8 subbands) and 3-B.2d (12 subbands).
inline constexpr TAllocTable kTableC = {8, {&kC0, &kC0, &kC1, &kC1, &kC1, &kC1, &kC1, &kC1}};
inline constexpr TAllocTable kTableD = {
    12, {&kC0, &kC0, &kC1, &kC1, &kC1, &kC1, &kC1, &kC1, &kC1, &kC1, &kC1, &kC1}};
// 13818-3 B.1 (30 subbands).
inline constexpr TAllocTable kTableLsf = {
    30, {&kL0, &kL0, &kL0, &kL0, &kL1, &kL1, &kL1, &kL1, &kL1, &kL1, &kL1, &kL2, &kL2, &kL2, &kL2,
         &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2, &kL2}};

}  // namespace layer2
