// Arbitrary bytes as the stream a window reads from one peer: frames are split
// by their length prefix exactly as the receiver does it; every body must
// decode or be refused without a crash, and whatever decodes must encode back
// to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/winmsg/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  while (size - pos >= 4) {
    const std::uint32_t len = FrameBodyLength(data + pos);
    if (!FrameBodyLengthValid(len)) break;  // the receiver drops the connection here
    if (size - pos - 4 < len) break;        // truncated: waits for more
    TFrame frame;
    if (DecodeFrameBody(data + pos + 4, len, frame)) {
      const std::string again = EncodeFrame(frame);
      if (again.size() != 4 + static_cast<std::size_t>(len) || std::memcmp(again.data(), data + pos, again.size()) != 0)
        std::abort();
    }
    pos += 4 + static_cast<std::size_t>(len);
  }
  return 0;
}
