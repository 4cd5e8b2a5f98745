#pragma once
// The frames of the window-message bus. Every frame is a 32-bit little-endian
// body length followed by the body:
//   kind u8 | seq u32 | msg u32 | wParam i64 | lParam i64 | result i64 |
//   dwData u64 | cbData u32 | cbData payload bytes
// A body must be exactly that long; bodies above kMaxFrameBody are refused.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::uint32_t WM_CLOSE = 16;
constexpr std::uint32_t WM_COPYDATA = 74;
constexpr std::uint32_t WM_USER = 1024;

// The largest WM_COPYDATA payload the bus carries.
constexpr std::size_t kMaxCopyData = 64 * 1024;
constexpr std::size_t kFrameFixedBody = 1 + 4 + 4 + 8 + 8 + 8 + 8 + 4;
constexpr std::size_t kMaxFrameBody = kFrameFixedBody + kMaxCopyData;

enum class TFrameKind : std::uint8_t { fkSend = 1, fkPost = 2, fkReply = 3 };

// One message as the receiving window sees it. `data` is the WM_COPYDATA
// payload (8-bit string bytes, terminating zero included when the sender sent one).
struct TWinMessage {
  std::uint32_t msg = 0;
  std::int64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint64_t dwData = 0;
  std::string data;
};

struct TFrame {
  TFrameKind kind = TFrameKind::fkPost;
  std::uint32_t seq = 0;
  TWinMessage message;
  std::int64_t result = 0;
};

// The whole frame, length prefix included. The payload must not exceed kMaxCopyData.
std::string EncodeFrame(const TFrame& frame);

// The body length a prefix announces; `prefix` holds at least 4 bytes.
std::uint32_t FrameBodyLength(const std::uint8_t* prefix);
// True when a body of `length` bytes can be a valid frame.
bool FrameBodyLengthValid(std::uint32_t length);
// Decodes one body (without the prefix). False for anything malformed: wrong
// kind, payload length not matching the body, oversized body.
bool DecodeFrameBody(const std::uint8_t* body, std::size_t size, TFrame& frame);
