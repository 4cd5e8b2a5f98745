/*
 * Writes and reads the body of the program's XZUB frame. The body is a banner, the encoding byte
 * 0, the FormatText bytes as held with a closing zero, then 29 bytes of little-endian format
 * fields. EncodeOwnFrame and DecodeOwnFrame list the fields in the same order and widths. Changing
 * the order or a width in one without the other shifts every later field.
 */
#include "metadata/id3v2ownframe.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/bytecursor.h"
#include "metadata/id3v2frame.h"

namespace {

// The banner is compared without its closing zero.
bool StartsWith(std::span<const std::uint8_t> body, std::string_view banner) {
  return body.size() >= banner.size() && std::memcmp(body.data(), banner.data(), banner.size()) == 0;
}

}  // namespace

std::vector<std::uint8_t> EncodeOwnFrame(const TID3Tag& tag) {
  // The iterator range leaves out the literal's trailing '\0'.
  std::vector<std::uint8_t> out(kOwnFrameBanner, kOwnFrameBanner + kOwnFrameBannerSize);
  out.push_back(0);
  out.insert(out.end(), tag.FormatText.begin(), tag.FormatText.end());
  out.push_back(0);
  TByteWriter w(out);
  // Each cast truncates to the field width; for example, a Bitrate of 70,000 is stored as 4,464.
  w.LE16(static_cast<std::uint16_t>(tag.Bitrate));
  w.LE16(static_cast<std::uint16_t>(tag.SampleRate));
  w.U8(static_cast<std::uint8_t>(tag.ChannelMode));
  w.U8(static_cast<std::uint8_t>(tag.Emphasis));
  w.U8(static_cast<std::uint8_t>(tag.PrivateBit));
  w.U8(static_cast<std::uint8_t>(tag.CRCProtected));
  w.U8(static_cast<std::uint8_t>(tag.Copyrighted));
  w.U8(static_cast<std::uint8_t>(tag.Original));
  w.U8(static_cast<std::uint8_t>(tag.Padding));
  w.LE16(static_cast<std::uint16_t>(tag.FrameLength));
  w.LE16(static_cast<std::uint16_t>(tag.PreviewPos));
  w.LE32(static_cast<std::uint32_t>(tag.Flags));
  w.U8(static_cast<std::uint8_t>(tag.MainGenre));
  w.U8(static_cast<std::uint8_t>(tag.HasFlag8));
  // The double is stored as its raw bit pattern and restored by bit_cast in DecodeOwnFrame.
  w.LE64(std::bit_cast<std::uint64_t>(tag.AddTime));
  return out;
}

bool DecodeOwnFrame(std::span<const std::uint8_t> body, TID3Tag& tag) {
  std::size_t skip;
  if (StartsWith(body, {kOwnFrameBanner, kOwnFrameBannerSize})) skip = kOwnFrameBannerSize;
  else if (StartsWith(body, {kOldOwnFrameBanner, kOldOwnFrameBannerSize})) skip = kOldOwnFrameBannerSize;
  else return false;
  body = body.subspan(skip);
  // A body made of the banner alone is accepted and leaves every field unchanged.
  if (body.empty()) return true;
  const std::uint8_t encoding = body[0];
  std::span<const std::uint8_t> rest;
  // The stored encoding byte is honoured, so text from another encoding still decodes.
  tag.FormatText = DecodeID3v2Text(encoding, UntilTerminator(encoding, body.subspan(1), &rest));
  // Fields whose bytes are missing stay as they are.
  TByteCursor c(rest);
  // Bytes are assembled least significant first. When too few bytes remain, the cursor is emptied,
  // so this field and every later one keep their values. Any nonzero byte makes a bool true.
  auto le = [&c](int bytes, auto& field) {
    if (c.Remaining() < static_cast<std::size_t>(bytes)) {
      c.Skip(c.Remaining());
      return;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{c.U8()} << (8 * i);
    using T = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_same_v<T, bool>) field = v != 0;
    else if constexpr (std::is_same_v<T, double>) field = std::bit_cast<double>(v);
    else field = static_cast<T>(v);
  };
  le(2, tag.Bitrate);
  le(2, tag.SampleRate);
  le(1, tag.ChannelMode);
  le(1, tag.Emphasis);
  le(1, tag.PrivateBit);
  le(1, tag.CRCProtected);
  le(1, tag.Copyrighted);
  le(1, tag.Original);
  le(1, tag.Padding);
  le(2, tag.FrameLength);
  le(2, tag.PreviewPos);
  le(4, tag.Flags);
  le(1, tag.MainGenre);
  le(1, tag.HasFlag8);
  le(8, tag.AddTime);
  return true;
}
