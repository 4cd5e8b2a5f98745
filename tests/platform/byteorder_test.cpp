/*
 * Checks TByteWriter against TByteCursor. TByteWriter appends 8- to 64-bit integers in little- or
 * big-endian order to a byte vector or a std::string. TByteCursor reads them back and records an
 * overrun instead of reading past the end. Also checks the Load and Store functions, which read or
 * write one value at a pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytecursor.h"
#include "platform/byteorder.h"

namespace {

TEST(ByteOrder, WriterAndCursorAgreeOnEveryWidthAndOrder) {
  std::vector<std::uint8_t> bytes;
  TByteWriter w(bytes);
  w.U8(0x7F);
  w.LE16(0x1234);
  w.BE16(0x1234);
  w.LE32(0xA1B2C3D4u);
  w.BE32(0xA1B2C3D4u);
  w.LE64(0x0102030405060708ull);
  w.BE64(0x0102030405060708ull);
  // The values sit at these offsets: U8 at 0, LE16 at 1, BE16 at 3, LE32 at 5, BE32 at 9, LE64 at
  // 13 and BE64 at 21, 29 bytes in all.
  EXPECT_EQ(bytes.size(), 1u + 2 + 2 + 4 + 4 + 8 + 8);
  EXPECT_EQ(bytes[1], 0x34);  // little-endian: lowest byte first
  EXPECT_EQ(bytes[3], 0x12);  // big-endian: highest byte first
  EXPECT_EQ(bytes[bytes.size() - 1], 0x08);

  TByteCursor c(bytes);
  EXPECT_EQ(c.U8(), 0x7F);
  EXPECT_EQ(c.LE16(), 0x1234);
  EXPECT_EQ(c.BE16(), 0x1234);
  EXPECT_EQ(c.LE32(), 0xA1B2C3D4u);
  EXPECT_EQ(c.BE32(), 0xA1B2C3D4u);
  EXPECT_EQ(c.LE64(), 0x0102030405060708ull);
  EXPECT_EQ(c.BE64(), 0x0102030405060708ull);
  EXPECT_FALSE(c.Overrun());
  EXPECT_EQ(LoadLE64(bytes.data() + 13), 0x0102030405060708ull);
  EXPECT_EQ(LoadBE32(bytes.data() + 9), 0xA1B2C3D4u);

  // Into text containers as well (playlists, WAV headers in memory).
  std::string text;
  TByteWriter t(text);
  t.Text("RIFF");
  t.LE16(0x4241);
  EXPECT_EQ(text, "RIFFAB");
}

TEST(ByteOrder, CursorYieldsZeroPastTheEndAndRecordsIt) {
  const std::vector<std::uint8_t> three{0xFF, 0xFF, 0xFF};
  TByteCursor c(three);
  EXPECT_EQ(c.LE16(), 0xFFFF);
  // With one byte left, BE16 returns 0 and the cursor ends with nothing remaining.
  EXPECT_EQ(c.BE16(), 0);  // one byte left: nothing read beyond it
  EXPECT_TRUE(c.Overrun());
  EXPECT_EQ(c.Remaining(), 0u);
  TByteCursor wide(three);
  EXPECT_EQ(wide.LE64(), 0u);
  EXPECT_EQ(wide.BE32(), 0u);
  EXPECT_TRUE(wide.Overrun());
}

TEST(ByteOrder, StoresOverwriteOnlyTheirWidth) {
  std::uint8_t b[10] = {};
  // The 0xEE fill shows any byte a store writes beyond its width.
  for (auto& x : b) x = 0xEE;
  StoreLE16(b, 0x0102);
  StoreBE32(b + 2, 0x03040506u);
  StoreLE32(b + 6, 0x0A090807u);
  const std::uint8_t want[10] = {0x02, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  EXPECT_TRUE(std::equal(b, b + 10, want));
  std::uint8_t c[9] = {};
  StoreBE64(c, 0x1122334455667788ull);
  EXPECT_EQ(c[0], 0x11);
  EXPECT_EQ(c[7], 0x88);
  EXPECT_EQ(c[8], 0);
  StoreLE64(c, 0x1122334455667788ull);
  EXPECT_EQ(c[0], 0x88);
  // After the LE64 store c[0] is 0x88 and c[1] is 0x77, so reading them big-endian gives 0x8877.
  EXPECT_EQ(LoadBE16(c), 0x8877);
}

}  // namespace
