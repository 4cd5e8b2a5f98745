#pragma once
// MP3 encoding of a 16-bit PCM WAVE file through the encoder library
// "bladeenc.so", loaded at run time and its calls fetched by name.
//
// The target is written beside itself under a temporary name and renamed into
// place only when complete: a failed or cancelled encoding leaves no file
// under the target's name.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "encoding/bladeenc/bladeenc.h"

inline constexpr const char* kBladeEncFile = "bladeenc.so";

class EMp3Encoder : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The MP3 settings: bit rate in kbit/s, sample rate in Hz, channel count.
struct TMp3Settings {
  std::int32_t Bitrate = 128;
  std::int32_t SampleRate = 44100;
  std::int32_t Channels = 2;
};

// The library's mode byte for a channel count: 1 → mono, anything else → joint stereo.
std::uint8_t Mp3ModeForChannels(std::int32_t channels);

// The channel count a stored MP3 settings value stands for. The settings record
// holds a channel count (1, 2), while the options page stores the mode of its
// channel list (3 mono, 0 joint stereo, 2 separate stereo) in the same field:
// 1 and 3 are mono, any other value is stereo.
std::int32_t Mp3ChannelCount(std::int32_t stored);

class TBladeEncLibrary {
public:
  // Loads the library (a file name is searched in the module folders, a path is
  // taken as it is). Raises EMp3Encoder with the missing-library text.
  explicit TBladeEncLibrary(const std::string& file = kBladeEncFile);
  ~TBladeEncLibrary();
  TBladeEncLibrary(const TBladeEncLibrary&) = delete;
  TBladeEncLibrary& operator=(const TBladeEncLibrary&) = delete;

  const std::string& Path() const { return path_; }
  // The library's version record (zeros when it has no version call).
  BE_VERSION Version() const;

  BEINITSTREAM InitStream = nullptr;
  BEENCODECHUNK EncodeChunk = nullptr;
  BEDEINITSTREAM DeinitStream = nullptr;
  BECLOSESTREAM CloseStream = nullptr;

private:
  void* handle_ = nullptr;
  std::string path_;
  BEVERSION version_ = nullptr;
};

// Called with bytes done and total; returns false to cancel.
using TEncodeProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Encodes `source` (RIFF WAVE, PCM, 16 bit, mono or stereo, matching `settings`)
// into `target`. Raises EMp3Encoder with the German reason when the source is
// unsuitable or the library or a write fails; returns false when cancelled.
bool EncodeWaveToMp3(TBladeEncLibrary& library, const std::string& source, const std::string& target,
                     const TMp3Settings& settings, const TEncodeProgress& progress = {});
