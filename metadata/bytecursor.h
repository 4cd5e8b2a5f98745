#pragma once
// TByteCursor: reads untrusted bytes from a span. Past the end it yields 0 or an
// empty span and records the overrun; it never reads outside the span.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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
  std::uint32_t BE32() {
    if (Remaining() < 4) {
      Skip(4);
      return 0;
    }
    const std::uint32_t v = (std::uint32_t{bytes_[pos_]} << 24) | (std::uint32_t{bytes_[pos_ + 1]} << 16) |
                            (std::uint32_t{bytes_[pos_ + 2]} << 8) | std::uint32_t{bytes_[pos_ + 3]};
    pos_ += 4;
    return v;
  }
  std::uint32_t LE32() {
    if (Remaining() < 4) {
      Skip(4);
      return 0;
    }
    const std::uint32_t v = std::uint32_t{bytes_[pos_]} | (std::uint32_t{bytes_[pos_ + 1]} << 8) |
                            (std::uint32_t{bytes_[pos_ + 2]} << 16) | (std::uint32_t{bytes_[pos_ + 3]} << 24);
    pos_ += 4;
    return v;
  }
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
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool overrun_ = false;
};
