#pragma once
// The spectrum display's sample data: a ring of 16-bit mono samples in blocks
// of the mixer's DSP buffer length, the index of the block written last, and
// the latest spectrum. The same little-endian layout serves the process's own
// copy and the block "Zub DSP " shared with the player program:
//
//   0x00000  65536  sample ring (int16)
//   0x10000   2048  spectrum, 512 floats
//   0x10800      2  index of the block written last
//   0x10802      4  block length L in samples
//   0x10806      4  ring length T in samples (blocks x L)
//
// Writers (the mixer's sample tap, the collection thread) and readers (the
// drawing thread, possibly in another process) share it without a lock. Every
// access is an atomic access of a naturally aligned 16- or 32-bit unit, so
// nothing is torn below that size; the 32-bit header fields lie on 16-bit
// boundaries and are read as halves, twice until both reads agree, then
// checked, so a reader never acts on a torn length or index. Sample data of a
// frame may still mix two blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

inline constexpr const char* kDSPSharedName = "Zub DSP ";
inline constexpr std::size_t kDSPSharedSize = 67594;
inline constexpr std::size_t kDSPRingBytes = 65536;
inline constexpr std::size_t kDSPRingSamples = kDSPRingBytes / 2;
inline constexpr std::size_t kDSPSpectrumBins = 512;
inline constexpr std::size_t kDSPSpectrumOffset = 0x10000;
inline constexpr std::size_t kDSPIndexOffset = 0x10800;
inline constexpr std::size_t kDSPBlockLengthOffset = 0x10802;
inline constexpr std::size_t kDSPTotalLengthOffset = 0x10806;

// A consistent view of the header, or invalid.
struct TDSPHeader {
  std::uint32_t blockLength = 0;  // L
  std::uint32_t totalLength = 0;  // T
  std::uint32_t index = 0;        // block written last
  // L and T fit the ring, T is whole blocks, the index lies within.
  bool Valid() const {
    return blockLength > 0 && totalLength >= blockLength && totalLength <= kDSPRingSamples &&
           totalLength % blockLength == 0 && index < totalLength / blockLength;
  }
};

// Access to a block of kDSPSharedSize bytes at `base` (at least 4-aligned).
class TDSPBlockView {
public:
  explicit TDSPBlockView(void* base) : base_(static_cast<std::uint8_t*>(base)) {}
  void* Base() const { return base_; }

  void WriteLengths(std::uint32_t blockLength, std::uint32_t totalLength);
  void WriteIndex(std::uint16_t index);
  // Stores `samples` at `at` (samples), wrapping at the end of the ring.
  void WriteSamples(std::size_t at, std::span<const std::int16_t> samples);
  void WriteSpectrum(std::span<const float> spectrum);
  // Copies the whole ring and spectrum of `from` here.
  void CopyFrom(const TDSPBlockView& from);

  TDSPHeader ReadHeader() const;
  // Reads `out.size()` samples from `at`, wrapping at `total` (≤ the ring).
  void ReadSamples(std::size_t at, std::size_t total, std::span<std::int16_t> out) const;
  void ReadSpectrum(std::span<float> out) const;

private:
  std::uint8_t* base_;
};

// A zeroed block in this process, aligned for the view.
class TDSPLocalBlock {
public:
  TDSPLocalBlock();
  TDSPBlockView View() const { return TDSPBlockView(data_.get()); }

private:
  std::unique_ptr<std::uint32_t[]> data_;
};

// The process's own sample ring and spectrum copy (where the sound library plays).
TDSPLocalBlock& ProcessDSPBlock();
