/*
 * Reads and checks the 10-byte ID3v2 tag header, converts between 7-bit coded sizes and plain
 * numbers, and undoes unsynchronisation. The functions are independent and keep no state.
 * ParseID3v2Header checks neither the signature nor the size bytes, so callers test
 * IsPlausibleID3v2Header first.
 */
#include "metadata/id3v2header.h"

#include "platform/bytecursor.h"

bool HasID3v2Signature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3';
}

std::optional<TID3v2Header> ParseID3v2Header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kID3v2HeaderSize) return std::nullopt;
  TByteCursor cursor(bytes);
  cursor.Skip(3);
  TID3v2Header header;
  header.MajorVersion = cursor.U8();
  header.Revision = cursor.U8();
  header.Flags = cursor.U8();
  header.Size = cursor.Synchsafe32();
  return header;
}

bool IsPlausibleID3v2Header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kID3v2HeaderSize || !HasID3v2Signature(bytes)) return false;
  // Byte 3 is the major version and byte 4 the revision. The size bytes 6 to 9 must have their top
  // bit clear for the 7-bit coding to hold.
  if (bytes[3] < 2 || bytes[3] > 4 || bytes[4] == 0xFF) return false;
  for (std::size_t i = 6; i < 10; ++i)
    if (bytes[i] >= 0x80) return false;
  return true;
}

void PutSyncsafe32(std::uint8_t* out, std::uint32_t value) {
  // Example: 300 = 2 × 128 + 44 is written as 00 00 02 2C.
  out[0] = static_cast<std::uint8_t>((value >> 21) & 0x7F);
  out[1] = static_cast<std::uint8_t>((value >> 14) & 0x7F);
  out[2] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
  out[3] = static_cast<std::uint8_t>(value & 0x7F);
}

std::uint32_t GetSyncsafe32(const std::uint8_t* in) {
  // Top bits are masked, so a stray set bit is dropped rather than carried into the neighbouring
  // group.
  return (std::uint32_t{in[0] & 0x7Fu} << 21) | (std::uint32_t{in[1] & 0x7Fu} << 14) |
         (std::uint32_t{in[2] & 0x7Fu} << 7) | std::uint32_t{in[3] & 0x7Fu};
}

std::vector<std::uint8_t> UndoUnsynchronisation(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    // Only a 00 directly after an FF is skipped: FF FF 00 gives FF FF, and FF 00 00 gives FF 00.
    if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
  }
  return out;
}
