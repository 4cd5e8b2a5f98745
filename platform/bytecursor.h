#pragma once
// TByteCursor: reads untrusted bytes from a span. Past the end it yields 0 or an
// empty span and records the overrun; it never reads outside the span. A number
// that does not fit in what is left reads as 0 and consumes the rest.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/byteorder.h"

class TByteCursor {
public:
  explicit TByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  bool Overrun() const { return overrun_; }

  void Seek(std::size_t pos) {
    if (pos > bytes_.size()) {
      overrun_ = true;
      pos = bytes_.size();
    }
    pos_ = pos;
  }
  void Skip(std::size_t count) {
    if (count > Remaining()) {
      overrun_ = true;
      pos_ = bytes_.size();
    } else {
      pos_ += count;
    }
  }

  std::uint8_t U8() {
    if (Remaining() < 1) {
      overrun_ = true;
      return 0;
    }
    return bytes_[pos_++];
  }
  std::uint16_t LE16() { return Number<std::uint16_t>(LoadLE16); }
  std::uint32_t LE32() { return Number<std::uint32_t>(LoadLE32); }
  std::uint64_t LE64() { return Number<std::uint64_t>(LoadLE64); }
  std::uint16_t BE16() { return Number<std::uint16_t>(LoadBE16); }
  std::uint32_t BE32() { return Number<std::uint32_t>(LoadBE32); }
  std::uint64_t BE64() { return Number<std::uint64_t>(LoadBE64); }
  // ID3v2 size: four bytes of 7 bits each, most significant first.
  std::uint32_t Synchsafe32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 7) | (U8() & 0x7Fu);
    return v;
  }
  // `count` bytes, or an empty span (and an overrun) when fewer are left.
  std::span<const std::uint8_t> Bytes(std::size_t count) {
    if (count > Remaining()) {
      overrun_ = true;
      pos_ = bytes_.size();
      return {};
    }
    auto s = bytes_.subspan(pos_, count);
    pos_ += count;
    return s;
  }
  // True (and consumed) when the next bytes equal `text`.
  bool Match(std::string_view text) {
    if (text.size() > Remaining()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (bytes_[pos_ + i] != static_cast<std::uint8_t>(text[i])) return false;
    pos_ += text.size();
    return true;
  }

private:
  template <typename T>
  T Number(T (*load)(const std::uint8_t*)) {
    if (Remaining() < sizeof(T)) {
      Skip(sizeof(T));
      return 0;
    }
    const T v = load(bytes_.data() + pos_);
    pos_ += sizeof(T);
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool overrun_ = false;
};
