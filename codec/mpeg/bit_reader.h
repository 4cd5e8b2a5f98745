#pragma once
// MSB-first bit reader over a bounded byte span. Past the end it yields zero bits
// and records the overrun; it never reads outside the span.

#include <cstddef>
#include <cstdint>
#include <cstring>

class TBitReader {
public:
  TBitReader() = default;
  TBitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}

  // n <= 24.
  std::uint32_t Read(int n) {
    std::uint32_t v = Peek24() >> (24 - n);
    Skip(n);
    return v;
  }
  std::uint32_t ReadBit() { return Read(1); }

  void Skip(std::size_t n) {
    pos_ += n;
    if (pos_ > bits_) overrun_ = true;
  }
  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return bits_; }
  bool Overrun() const { return overrun_; }
  std::size_t BitsLeft() const { return pos_ < bits_ ? bits_ - pos_ : 0; }

private:
  // The next 24 bits, left-aligned in the low 24 bits; zero bits past the end.
  std::uint32_t Peek24() const {
    if (pos_ >= bits_) return 0;
    const std::size_t byte = pos_ >> 3;
    const std::size_t bytes = bits_ >> 3;
    if (byte + 8 <= bytes) {  // one unaligned big-endian load inside the span
      std::uint64_t v;
      std::memcpy(&v, data_ + byte, sizeof v);
      v = __builtin_bswap64(v);
      return static_cast<std::uint32_t>((v << (pos_ & 7)) >> 40);
    }
    std::uint32_t w;
    if (byte + 4 <= bytes) {
      w = (std::uint32_t{data_[byte]} << 24) | (std::uint32_t{data_[byte + 1]} << 16) |
          (std::uint32_t{data_[byte + 2]} << 8) | data_[byte + 3];
      return ((w << (pos_ & 7)) >> 8) & 0xFFFFFFu;
    }
    w = 0;
    for (std::size_t i = 0; i < 4; ++i) w = (w << 8) | (byte + i < bytes ? data_[byte + i] : 0u);
    w <<= (pos_ & 7);
    w >>= 8;
    // Clear bits that lie past the end inside the last byte window.
    const std::size_t left = bits_ - pos_;
    if (left < 24) w &= ~((1u << (24 - left)) - 1u);
    return w & 0xFFFFFFu;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t bits_ = 0;
  std::size_t pos_ = 0;
  bool overrun_ = false;
};
