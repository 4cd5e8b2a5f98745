/*
 * Reads and writes a block of bytes shared between threads or processes. The block holds a ring of
 * 16-bit samples at its start, a float spectrum at kDSPSpectrumOffset, and a header of two 32-bit
 * lengths and a 16-bit index. Every field access is a relaxed atomic_ref load or store. The writer
 * orders its steps with release fences: lengths, then samples and spectrum, then the index.
 * ReadHeader pairs an acquire fence with a double read to get a consistent header. ProcessDSPBlock
 * hands out one process-wide local block.
 */
#include "core/spectrum/dspblock.h"

#include <algorithm>
#include <atomic>

namespace {

template <class T>
T Load(const std::uint8_t* p) {
  // atomic_ref needs a non-const object, hence the const_cast for a load.
  return std::atomic_ref<T>(*reinterpret_cast<T*>(const_cast<std::uint8_t*>(p))).load(std::memory_order_relaxed);
}

template <class T>
void Store(std::uint8_t* p, T value) {
  std::atomic_ref<T>(*reinterpret_cast<T*>(p)).store(value, std::memory_order_relaxed);
}

// A 32-bit field at a 16-bit boundary, as two halves (low first).
void Store32(std::uint8_t* p, std::uint32_t v) {
  Store<std::uint16_t>(p, static_cast<std::uint16_t>(v & 0xFFFF));
  Store<std::uint16_t>(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint32_t Load32(const std::uint8_t* p) {
  // Reverses Store32: the low half comes from p and the high half from p + 2.
  return static_cast<std::uint32_t>(Load<std::uint16_t>(p)) | (static_cast<std::uint32_t>(Load<std::uint16_t>(p + 2)) << 16);
}

constexpr int kHeaderReadAttempts = 8;

}  // namespace

void TDSPBlockView::WriteLengths(std::uint32_t blockLength, std::uint32_t totalLength) {
  Store32(base_ + kDSPBlockLengthOffset, blockLength);
  Store32(base_ + kDSPTotalLengthOffset, totalLength);
  // This release fence orders the lengths before the samples and index written after it.
  std::atomic_thread_fence(std::memory_order_release);
}

void TDSPBlockView::WriteIndex(std::uint16_t index) {
  // This fence makes the samples and lengths written before it visible no later than the new
  // index.
  std::atomic_thread_fence(std::memory_order_release);
  Store<std::uint16_t>(base_ + kDSPIndexOffset, index);
}

void TDSPBlockView::WriteSamples(std::size_t at, std::span<const std::int16_t> samples) {
  auto* ring = reinterpret_cast<std::int16_t*>(base_);
  for (std::size_t i = 0; i < samples.size(); ++i)
    std::atomic_ref<std::int16_t>(ring[(at + i) % kDSPRingSamples]).store(samples[i], std::memory_order_relaxed);
}

void TDSPBlockView::WriteSpectrum(std::span<const float> spectrum) {
  auto* bins = reinterpret_cast<float*>(base_ + kDSPSpectrumOffset);
  // Bins beyond kDSPSpectrumBins are dropped.
  const std::size_t n = std::min(spectrum.size(), kDSPSpectrumBins);
  for (std::size_t i = 0; i < n; ++i) std::atomic_ref<float>(bins[i]).store(spectrum[i], std::memory_order_relaxed);
}

void TDSPBlockView::CopyFrom(const TDSPBlockView& from) {
  // Copies the first kDSPRingBytes + kDSPSpectrumBins * 4 bytes as 32-bit words.
  for (std::size_t i = 0; i < kDSPRingBytes + kDSPSpectrumBins * 4; i += 4)
    Store<std::uint32_t>(base_ + i, Load<std::uint32_t>(from.base_ + i));
}

TDSPHeader TDSPBlockView::ReadHeader() const {
  // A header is accepted only when two reads in a row agree, with up to eight tries. Otherwise, or
  // when the header is not Valid, an empty header is returned.
  for (int attempt = 0; attempt < kHeaderReadAttempts; ++attempt) {
    std::atomic_thread_fence(std::memory_order_acquire);
    const TDSPHeader a{Load32(base_ + kDSPBlockLengthOffset), Load32(base_ + kDSPTotalLengthOffset),
                       Load<std::uint16_t>(base_ + kDSPIndexOffset)};
    const TDSPHeader b{Load32(base_ + kDSPBlockLengthOffset), Load32(base_ + kDSPTotalLengthOffset),
                       Load<std::uint16_t>(base_ + kDSPIndexOffset)};
    if (a.blockLength == b.blockLength && a.totalLength == b.totalLength && a.index == b.index)
      return a.Valid() ? a : TDSPHeader{};
  }
  return {};
}

void TDSPBlockView::ReadSamples(std::size_t at, std::size_t total, std::span<std::int16_t> out) const {
  const auto* ring = reinterpret_cast<const std::int16_t*>(base_);
  // The total is clamped to 1..kDSPRingSamples, so 0 cannot divide by zero. With total 100 and at
  // 98, four samples come from 98, 99, 0 and 1.
  total = std::clamp<std::size_t>(total, 1, kDSPRingSamples);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = Load<std::int16_t>(reinterpret_cast<const std::uint8_t*>(ring + (at + i) % total));
}

void TDSPBlockView::ReadSpectrum(std::span<float> out) const {
  const std::size_t n = std::min(out.size(), kDSPSpectrumBins);
  for (std::size_t i = 0; i < n; ++i) out[i] = Load<float>(base_ + kDSPSpectrumOffset + 4 * i);
}

// The byte size is rounded up to whole 32-bit words, all zeroed; 10 bytes would give 3 words.
TDSPLocalBlock::TDSPLocalBlock() : data_(new std::uint32_t[(kDSPSharedSize + 3) / 4]()) {}

TDSPLocalBlock& ProcessDSPBlock() {
  // Created on the first call and shared by all callers afterwards.
  static TDSPLocalBlock block;
  return block;
}
