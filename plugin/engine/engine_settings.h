#pragma once
// The settings of one player, with their defaults; OXSet... calls change them.

#include <array>
#include <cstdint>
#include <string>

#include "plugin/engine/ox_input.h"

inline constexpr std::uint32_t kDefaultBufferCount = 8;
inline constexpr std::uint32_t kDefaultBufferSize = 16384;
// Bounds for OXSetBuffers: larger values are taken as these.
inline constexpr std::uint32_t kMaxBufferCount = 256;
inline constexpr std::uint32_t kMaxBufferSize = 4 * 1024 * 1024;
inline constexpr std::uint32_t kMinBufferSize = 1024;
inline constexpr int kEqChannels = 2;
inline constexpr int kEqBands = 32;
// Wave-out plays at most at this rate; higher rates are halved first.
inline constexpr std::uint32_t kMaxWaveOutRate = 44100;
inline constexpr int kHalfRateAbove = 47999;

enum class TOxInputMode : std::int32_t { imFile = 0, imCallbacks = 1 };
enum class TOxOutputMode : std::int32_t { omWaveOut = 0, omWavFile = 1, omBuffered = 2, omCallback = 3 };

struct TOxSettings {
  std::int32_t StartMs = 0;
  std::int32_t EndMs = 0;  // 0 or -1: no end
  std::int32_t RateOverride = -1;
  std::uint32_t BufferSize = kDefaultBufferSize;
  std::uint32_t BufferCount = kDefaultBufferCount;
  std::int32_t DeviceNumber = 0;
  std::int32_t Priority = 0;
  std::string InputName;
  std::string OutputName;
  TOxInputMode InputMode = TOxInputMode::imFile;
  TOxOutputMode OutputMode = TOxOutputMode::omWaveOut;
  OXOutDataCB Data = nullptr;
  OXOutNotifyCB Notify = nullptr;
  void* DataUser = nullptr;
  TOxInputCallbacks InputCallbacks;
  void* Window = nullptr;
};
