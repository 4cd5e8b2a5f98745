#pragma once
// Hexadecimal digits: their values when reading a number or an escape, the
// digits of a byte when writing one.

#include <cstdint>
#include <string>
#include <string_view>

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number that all of `digits` spell; false for an empty text, any other
// character or more than 16 digits.
constexpr bool ParseHex(std::string_view digits, std::uint64_t& value) {
  if (digits.empty() || digits.size() > 16) return false;
  std::uint64_t v = 0;
  for (const char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    v = v << 4 | static_cast<std::uint64_t>(d);
  }
  value = v;
  return true;
}

// Appends the two digits of `byte`, lower-case unless `upper`.
inline void AppendHexByte(std::string& out, std::uint8_t byte, bool upper = false) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 15];
}
