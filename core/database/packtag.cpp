/*
 * Moves a tag's non-text fields to and from the packed block. Put and Get write each integer byte
 * by byte, lowest first, so the block is little-endian on any host. A double travels as its 64-bit
 * pattern. PackTag and UnpackTag take the same mode, and the mode picks which fields move.
 */
#include "core/database/packtag.h"

#include <cstring>
#include <string>

#include "core/database/overviewgroups.h"

namespace {

template <typename T>
void Put(TPackedTag& p, std::size_t offset, T value) {
  // Only the low sizeof(T) bytes are kept. A Length of 70000 stored as u16 reads back as 4464.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    p[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <typename T>
T Get(const TPackedTag& p, std::size_t offset) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(p[offset + i]) << (8 * i);
  return static_cast<T>(v);
}

void PutDouble(TPackedTag& p, std::size_t offset, double value) {
  std::uint64_t bits;
  // memcpy takes the bit pattern of the double without reinterpreting it, so it is stored in the
  // same byte order as the integers.
  std::memcpy(&bits, &value, sizeof bits);
  Put<std::uint64_t>(p, offset, bits);
}

double GetDouble(const TPackedTag& p, std::size_t offset) {
  const auto bits = Get<std::uint64_t>(p, offset);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

std::uint16_t PackedYear(const std::string& year) {
  std::int64_t n = 0;
  // Unlike YearNumber, this does not widen two-digit years: "85" is stored as 85, while "-3",
  // "70000" and "abc" are stored as 0.
  if (!ParseInt(year, n) || n < 0 || n > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(n);
}

void PackTag(TPackedTag& p, const TID3Tag& tag, int mode) {
  Put<std::uint16_t>(p, 0, PackedYear(tag.Year));
  Put<std::uint8_t>(p, 4, tag.Genre);
  Put<std::uint8_t>(p, 18, tag.Track);
  if (mode == 1) {
    // In mode 1 a zero Length or PlayCount leaves the bytes already in the block, so values stored
    // earlier are kept.
    if (tag.Length != 0) Put<std::uint16_t>(p, 2, tag.Length);
    if (tag.PlayCount != 0) Put<std::uint32_t>(p, 19, tag.PlayCount);
  } else if (mode == 2) {
    Put<std::uint16_t>(p, 2, tag.Length);
    Put<std::uint16_t>(p, 5, tag.Bitrate);
    Put<std::uint16_t>(p, 7, tag.SampleRate);
    Put<std::uint8_t>(p, 9, tag.ChannelMode);
    Put<std::uint8_t>(p, 10, tag.Emphasis);
    Put<std::uint8_t>(p, 11, tag.PrivateBit);
    Put<std::uint8_t>(p, 12, tag.CRCProtected);
    Put<std::uint8_t>(p, 13, tag.Copyrighted);
    Put<std::uint8_t>(p, 14, tag.Original);
    Put<std::uint8_t>(p, 15, tag.Padding);
    Put<std::uint16_t>(p, 16, tag.FrameLength);
    Put<std::uint32_t>(p, 19, tag.PlayCount);
    Put<std::uint16_t>(p, 23, tag.PreviewPos);
    Put<std::uint32_t>(p, 25, tag.Flags);
    Put<std::uint8_t>(p, 29, tag.MainGenre);
    Put<std::uint8_t>(p, 30, tag.HasFlag8);
    PutDouble(p, 31, tag.AddTime);
  }
}

void UnpackTag(TID3Tag& tag, const TPackedTag& p, int mode) {
  // A year that packed as 0 comes back as "0", and "085" comes back as "85".
  tag.Year = std::to_string(Get<std::uint16_t>(p, 0));
  tag.Genre = Get<std::uint8_t>(p, 4);
  tag.Track = Get<std::uint8_t>(p, 18);
  tag.Comment.clear();
  // Mode 0 restores only Year, Genre, Track and the emptied Comment. Every other tag field keeps
  // its value.
  if (mode >= 1) {
    tag.Length = Get<std::uint16_t>(p, 2);
    tag.PlayCount = Get<std::uint32_t>(p, 19);
  }
  if (mode == 2) {
    tag.Bitrate = Get<std::uint16_t>(p, 5);
    tag.SampleRate = Get<std::uint16_t>(p, 7);
    tag.ChannelMode = Get<std::uint8_t>(p, 9);
    tag.Emphasis = Get<std::uint8_t>(p, 10);
    // A byte other than 0 is true, as written by any version.
    tag.PrivateBit = p[11] != 0;
    tag.CRCProtected = p[12] != 0;
    tag.Copyrighted = p[13] != 0;
    tag.Original = p[14] != 0;
    tag.Padding = p[15] != 0;
    tag.FrameLength = Get<std::uint16_t>(p, 16);
    tag.PreviewPos = Get<std::uint16_t>(p, 23);
    tag.Flags = Get<std::uint32_t>(p, 25);
    tag.MainGenre = Get<std::uint8_t>(p, 29);
    tag.HasFlag8 = p[30] != 0;
    tag.AddTime = GetDouble(p, 31);
  }
}
