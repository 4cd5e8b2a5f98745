/*
 * Encodes and decodes the length-prefixed frames of the window-message bus. EncodeFrame writes the
 * 4-byte body length and then the body in a single string. A reader first takes the prefix through
 * FrameBodyLength, checks it with FrameBodyLengthValid before reading that many bytes, and then
 * hands the body alone to DecodeFrameBody.
 */
#include "platform/winmsg/wire.h"

#include <stdexcept>

#include "platform/bytecursor.h"
#include "platform/byteorder.h"

std::string EncodeFrame(const TFrame& frame) {
  const TWinMessage& m = frame.message;
  // Capping the payload keeps every encoded body within kMaxFrameBody, the limit that receivers
  // enforce.
  if (m.data.size() > kMaxCopyData) throw std::length_error("Nachricht zu groß");
  std::string out;
  out.reserve(4 + kFrameFixedBody + m.data.size());
  TByteWriter w(out);
  // The prefix counts only the body: 45 fixed bytes plus the payload. A 6-byte payload gives a
  // prefix of 51 and a frame of 55 bytes.
  w.LE32(static_cast<std::uint32_t>(kFrameFixedBody + m.data.size()));
  w.U8(static_cast<std::uint8_t>(frame.kind));
  w.LE32(frame.seq);
  w.LE32(m.msg);
  w.LE64(static_cast<std::uint64_t>(m.wParam));
  w.LE64(static_cast<std::uint64_t>(m.lParam));
  w.LE64(static_cast<std::uint64_t>(frame.result));
  w.LE64(m.dwData);
  w.LE32(static_cast<std::uint32_t>(m.data.size()));
  out += m.data;
  return out;
}

std::uint32_t FrameBodyLength(const std::uint8_t* prefix) { return LoadLE32(prefix); }

bool FrameBodyLengthValid(std::uint32_t length) {
  return length >= kFrameFixedBody && length <= kMaxFrameBody;
}

bool DecodeFrameBody(const std::uint8_t* body, std::size_t size, TFrame& frame) {
  if (size < kFrameFixedBody || size > kMaxFrameBody) return false;
  TByteCursor c({body, size});
  const std::uint8_t kind = c.U8();
  // Only fkSend, fkPost and fkReply (1 to 3) are accepted.
  if (kind < 1 || kind > 3) return false;
  frame.kind = static_cast<TFrameKind>(kind);
  frame.seq = c.LE32();
  TWinMessage& m = frame.message;
  m.msg = c.LE32();
  m.wParam = static_cast<std::int64_t>(c.LE64());
  m.lParam = static_cast<std::int64_t>(c.LE64());
  frame.result = static_cast<std::int64_t>(c.LE64());
  m.dwData = c.LE64();
  const std::uint32_t cb = c.LE32();
  // Size is at least 45 here, so the subtraction cannot wrap. cbData must cover exactly the bytes
  // left after the fixed fields.
  if (cb != size - kFrameFixedBody) return false;
  const auto payload = c.Bytes(cb);
  m.data.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
  return true;
}
