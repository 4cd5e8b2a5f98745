// Choosing a stream's reader by the file's content, never by its extension.

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/fmod/soundsource.h"

namespace {

enum class TContent { coWave, coMpeg, coOther };

// RIFF WAVE by its header; MPEG audio when the file begins (behind an ID3v2
// tag) with two frames in a row, which the MPEG opener checks; the rest by
// FFmpeg's own probing. Containers that may begin with bytes that look like a
// frame sync (ASF, Ogg, FLAC, MP4) are recognised first.
TContent Sniff(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (f == nullptr) return TContent::coOther;
  std::array<std::uint8_t, 16> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  if (got >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0)
    return TContent::coWave;
  static constexpr std::uint8_t kAsfGuid[4] = {0x30, 0x26, 0xB2, 0x75};
  if (got >= 4 && (std::memcmp(head.data(), kAsfGuid, 4) == 0 || std::memcmp(head.data(), "OggS", 4) == 0 ||
                   std::memcmp(head.data(), "fLaC", 4) == 0))
    return TContent::coOther;
  if (got >= 8 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) return TContent::coOther;
  return TContent::coMpeg;
}

}  // namespace

TOpenedSource OpenStreamSource(const std::string& fileName, bool accurate) {
  TOpenedSource result;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    result.error = TSourceError::seNotFound;
    return result;
  }
  TSourceError error = TSourceError::seFormat;
  switch (Sniff(fileName)) {
    case TContent::coWave:
      result.source = OpenWaveSource(fileName, error);
      break;
    case TContent::coMpeg:
      result.source = OpenMpegSource(fileName, accurate, error);
      break;
    case TContent::coOther:
      break;
  }
  if (!result.source) result.source = OpenFFmpegSource(fileName, error);
  result.error = result.source ? TSourceError::seNone : error;
  return result;
}
