#include "platform/winmsg/wire.h"

#include <stdexcept>

namespace {

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t Get(const std::uint8_t*& p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  p += bytes;
  return v;
}

}  // namespace

std::string EncodeFrame(const TFrame& frame) {
  const TWinMessage& m = frame.message;
  if (m.data.size() > kMaxCopyData) throw std::length_error("Nachricht zu groß");
  std::string out;
  out.reserve(4 + kFrameFixedBody + m.data.size());
  Put(out, kFrameFixedBody + m.data.size(), 4);
  Put(out, static_cast<std::uint8_t>(frame.kind), 1);
  Put(out, frame.seq, 4);
  Put(out, m.msg, 4);
  Put(out, static_cast<std::uint64_t>(m.wParam), 8);
  Put(out, static_cast<std::uint64_t>(m.lParam), 8);
  Put(out, static_cast<std::uint64_t>(frame.result), 8);
  Put(out, m.dwData, 8);
  Put(out, m.data.size(), 4);
  out += m.data;
  return out;
}

std::uint32_t FrameBodyLength(const std::uint8_t* prefix) {
  const std::uint8_t* p = prefix;
  return static_cast<std::uint32_t>(Get(p, 4));
}

bool FrameBodyLengthValid(std::uint32_t length) {
  return length >= kFrameFixedBody && length <= kMaxFrameBody;
}

bool DecodeFrameBody(const std::uint8_t* body, std::size_t size, TFrame& frame) {
  if (size < kFrameFixedBody || size > kMaxFrameBody) return false;
  const std::uint8_t* p = body;
  const auto kind = static_cast<std::uint8_t>(Get(p, 1));
  if (kind < 1 || kind > 3) return false;
  frame.kind = static_cast<TFrameKind>(kind);
  frame.seq = static_cast<std::uint32_t>(Get(p, 4));
  TWinMessage& m = frame.message;
  m.msg = static_cast<std::uint32_t>(Get(p, 4));
  m.wParam = static_cast<std::int64_t>(Get(p, 8));
  m.lParam = static_cast<std::int64_t>(Get(p, 8));
  frame.result = static_cast<std::int64_t>(Get(p, 8));
  m.dwData = Get(p, 8);
  const std::uint64_t cb = Get(p, 4);
  if (cb != size - kFrameFixedBody) return false;
  m.data.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(cb));
  return true;
}
