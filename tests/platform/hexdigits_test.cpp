// Hexadecimal digits read and written the same way by every format.

#include "platform/hexdigits.h"

#include <gtest/gtest.h>

TEST(HexDigits, ReadBothCasesAndRefuseEverythingElse) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // Characters just beside the digit ranges in ASCII, plus NUL and a high byte, all give -1;
  // int(c) names any that fails.
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xFF'}) EXPECT_EQ(HexDigitValue(c), -1) << int(c);

  std::uint64_t v = 7;
  EXPECT_TRUE(ParseHex("0A1b2C3d", v));
  EXPECT_EQ(v, 0x0A1B2C3Du);
  EXPECT_TRUE(ParseHex("ffffffffffffffff", v));
  EXPECT_EQ(v, ~std::uint64_t{0});
  v = 7;
  EXPECT_FALSE(ParseHex("", v));
  EXPECT_FALSE(ParseHex("12 4", v));
  EXPECT_FALSE(ParseHex("-1", v));
  // Sixteen digits are the most a 64-bit value holds.
  EXPECT_FALSE(ParseHex("10000000000000000", v)) << "17 digits do not fit";
  EXPECT_EQ(v, 7u) << "a refused text leaves the value alone";
}

TEST(HexDigits, WriteTwoDigitsPerByte) {
  std::string out = "%";
  AppendHexByte(out, 0x0F);
  // The third argument asks for upper-case digits; without it they are lower case, as "%0fA0"
  // shows.
  AppendHexByte(out, 0xA0, true);
  EXPECT_EQ(out, "%0fA0");
}
