#include "codec/mpeg/lameinfo.h"

#include "codec/mpeg/bit_reader.h"

namespace {

// The four bytes at `at`, most significant first; the caller checked the size.
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  TBitReader r(b.data() + at, 4);
  const std::uint32_t high = r.Read(16);
  return (high << 16) | r.Read(16);
}

// LAME's ReplayGain field: 3 bits name (1 radio = track, 2 audiophile = album),
// 3 bits originator, a sign bit and 9 bits of 0.1 dB.
void ReadGain(std::uint16_t field, TLameInfo& info) {
  const int name = field >> 13;
  const int originator = (field >> 10) & 7;
  if (originator == 0) return;
  double db = (field & 0x1FF) / 10.0;
  if (field & 0x200) db = -db;
  if (name == 1) info.trackGain = db;
  if (name == 2) info.albumGain = db;
}

}  // namespace

TLameInfo ReadLameInfo(const TFrameHeader& header, std::span<const std::uint8_t> body) {
  TLameInfo info;
  if (header.layer != 3) return info;
  // ISO/IEC 11172-3 and 13818-3: the side information follows the header (and CRC).
  std::size_t at = header.crc ? 2 : 0;
  const bool mono = header.mode == 3;
  if (!header.Lsf()) at += mono ? 17 : 32;
  else at += mono ? 9 : 17;

  if (at + 8 <= body.size() && ((body[at] == 'X' && body[at + 1] == 'i' && body[at + 2] == 'n' && body[at + 3] == 'g') ||
                                (body[at] == 'I' && body[at + 1] == 'n' && body[at + 2] == 'f' && body[at + 3] == 'o'))) {
    info.xing = true;
    const std::uint32_t flags = Be32(body, at + 4);
    std::size_t p = at + 8;
    if ((flags & 1u) && p + 4 <= body.size()) info.frames = Be32(body, p), p += 4;
    if ((flags & 2u) && p + 4 <= body.size()) info.bytes = Be32(body, p), p += 4;
    if ((flags & 4u) && p + 100 <= body.size()) {
      for (std::size_t i = 0; i < 100; ++i) info.toc[i] = body[p + i];
      info.haveToc = true;
      p += 100;
    }
    if (flags & 8u) p += 4;  // quality indicator
    // LAME writes a 9-byte version string and then its 27 bytes of fields.
    if (p + 36 <= body.size() && body[p] == 'L' && body[p + 1] == 'A' && body[p + 2] == 'M' && body[p + 3] == 'E') {
      info.lame = true;
      ReadGain(static_cast<std::uint16_t>((body[p + 15] << 8) | body[p + 16]), info);
      ReadGain(static_cast<std::uint16_t>((body[p + 17] << 8) | body[p + 18]), info);
      info.encoderDelay = (body[p + 21] << 4) | (body[p + 22] >> 4);
      info.encoderPadding = ((body[p + 22] & 0x0F) << 8) | body[p + 23];
    }
    return info;
  }
  // Fraunhofer's VBRI header sits 32 bytes behind the frame header.
  constexpr std::size_t kVbri = 32;
  if (kVbri + 18 <= body.size() && body[kVbri] == 'V' && body[kVbri + 1] == 'B' && body[kVbri + 2] == 'R' &&
      body[kVbri + 3] == 'I') {
    info.xing = true;
    info.bytes = Be32(body, kVbri + 10);
    info.frames = Be32(body, kVbri + 14);
  }
  return info;
}
