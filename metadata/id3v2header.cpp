#include "metadata/id3v2header.h"

#include <array>

#include "metadata/bytecursor.h"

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

TID3v2ReadResult ReadID3v2(TByteSource& source, std::uint64_t position) {
  std::array<std::uint8_t, kID3v2HeaderSize> bytes{};
  ReadExact(source, position, bytes);
  TID3v2ReadResult result;
  ZeroID3Tag(true, result.Tag, 0);
  result.EndPos = position + ParseID3v2Header(bytes)->TotalSize();
  return result;
}
