#pragma once
// The plug-in's input: a file or the host's input callbacks, read by the
// decoder through TMpegInput. Opening also picks up the ID3v1 block at the end.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "abi/oxapi.h"
#include "codec/mpeg/mpeg_input.h"

inline constexpr std::size_t kTagBlockSize = 128;
using TTagBlock = std::array<char, kTagBlockSize>;

struct TOxInputCallbacks {
  OXInOpenCB Open = nullptr;
  OXInCloseCB Close = nullptr;
  OXInSizeCB Size = nullptr;
  OXInSeekCB Seek = nullptr;
  OXInReadCB Read = nullptr;
  void* User = nullptr;
};

class TOxInput : public TMpegInput {
public:
  // Both throw EMpegDecoderException with a German message when the input
  // cannot be opened, sized, read for its tag or moved back to its start.
  static std::unique_ptr<TOxInput> OpenFile(const std::string& fileName);
  static std::unique_ptr<TOxInput> OpenCallbacks(const TOxInputCallbacks& callbacks);

  bool CanSeek() const { return canSeek_; }
  // The tag block, or null when the input ends without an ID3v1 tag.
  const char* TagBlock() const { return hasTag_ ? tag_.data() : nullptr; }
  std::int64_t Size() override { return size_; }

protected:
  TOxInput() = default;
  // Reads the ID3v1 block and returns to the start.
  void ReadTagAndRewind();

  std::int64_t size_ = 0;
  bool canSeek_ = true;

private:
  TTagBlock tag_{};
  bool hasTag_ = false;
};
