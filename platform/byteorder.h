/*
 * Converts fixed-width unsigned integers to and from little- and big-endian bytes with
 * byte-by-byte shifts, so results depend neither on the host's byte order nor on alignment. The
 * Load and Store functions read or write exactly sizeof(T) bytes through a raw pointer, so the
 * caller must have checked the room. TByteWriter uses the same store helpers to append numbers to
 * a growing container.
 */
#pragma once
// Fixed-width integers in little- and big-endian byte order: loads and stores at
// a position the caller has checked, and TByteWriter, which appends to a byte
// container. Readers of untrusted bytes go through TByteCursor instead.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace byteorder_detail {

// Walks from the last byte to the first, shifting earlier results up: bytes 34 12 give 0x1234. The
// cast back to T is needed because a small type is shifted as int.
template <typename T>
constexpr T LoadLE(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | T{p[i]});
  return v;
}

// Walks forward, so the first byte ends up most significant: bytes 12 34 give 0x1234.
template <typename T>
constexpr T LoadBE(const std::uint8_t* p) {
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>((v << 8) | T{p[i]});
  return v;
}

// Byte i takes bits 8i to 8i+7, lowest first: 0x1234 is stored as 34 12.
template <typename T>
constexpr void StoreLE(std::uint8_t* p, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The same bytes as StoreLE in reverse order: 0x1234 is stored as 12 34.
template <typename T>
constexpr void StoreBE(std::uint8_t* p, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
}

}  // namespace byteorder_detail

constexpr std::uint16_t LoadLE16(const std::uint8_t* p) { return byteorder_detail::LoadLE<std::uint16_t>(p); }
constexpr std::uint32_t LoadLE32(const std::uint8_t* p) { return byteorder_detail::LoadLE<std::uint32_t>(p); }
constexpr std::uint64_t LoadLE64(const std::uint8_t* p) { return byteorder_detail::LoadLE<std::uint64_t>(p); }
constexpr std::uint16_t LoadBE16(const std::uint8_t* p) { return byteorder_detail::LoadBE<std::uint16_t>(p); }
constexpr std::uint32_t LoadBE32(const std::uint8_t* p) { return byteorder_detail::LoadBE<std::uint32_t>(p); }
constexpr std::uint64_t LoadBE64(const std::uint8_t* p) { return byteorder_detail::LoadBE<std::uint64_t>(p); }

constexpr void StoreLE16(std::uint8_t* p, std::uint16_t v) { byteorder_detail::StoreLE(p, v); }
constexpr void StoreLE32(std::uint8_t* p, std::uint32_t v) { byteorder_detail::StoreLE(p, v); }
constexpr void StoreLE64(std::uint8_t* p, std::uint64_t v) { byteorder_detail::StoreLE(p, v); }
constexpr void StoreBE16(std::uint8_t* p, std::uint16_t v) { byteorder_detail::StoreBE(p, v); }
constexpr void StoreBE32(std::uint8_t* p, std::uint32_t v) { byteorder_detail::StoreBE(p, v); }
constexpr void StoreBE64(std::uint8_t* p, std::uint64_t v) { byteorder_detail::StoreBE(p, v); }

// Appends bytes and numbers to `out`: a std::vector<std::uint8_t>, a
// std::vector<char> or a std::string.
template <typename Container>
class TByteWriter {
public:
  // Keeps a reference, so the container must outlive the writer; bytes already in it stay in front
  // of what is appended.
  explicit TByteWriter(Container& out) : out_(out) {}

  std::size_t Size() const { return out_.size(); }

  void U8(std::uint8_t v) { out_.push_back(static_cast<typename Container::value_type>(v)); }
  void LE16(std::uint16_t v) { Append(v, byteorder_detail::StoreLE<std::uint16_t>); }
  void LE32(std::uint32_t v) { Append(v, byteorder_detail::StoreLE<std::uint32_t>); }
  void LE64(std::uint64_t v) { Append(v, byteorder_detail::StoreLE<std::uint64_t>); }
  void BE16(std::uint16_t v) { Append(v, byteorder_detail::StoreBE<std::uint16_t>); }
  void BE32(std::uint32_t v) { Append(v, byteorder_detail::StoreBE<std::uint32_t>); }
  void BE64(std::uint64_t v) { Append(v, byteorder_detail::StoreBE<std::uint64_t>); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) U8(b);
  }
  void Text(std::string_view text) {
    for (const char c : text) U8(static_cast<std::uint8_t>(c));
  }

private:
  // Stores into a local buffer of sizeof(T) bytes and then pushes them one by one through U8, so
  // each element is converted to the container's own value type.
  template <typename T>
  void Append(T v, void (*store)(std::uint8_t*, T)) {
    std::uint8_t bytes[sizeof(T)];
    store(bytes, v);
    for (const std::uint8_t b : bytes) U8(b);
  }

  Container& out_;
};
