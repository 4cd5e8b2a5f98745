#pragma once
// The WAV-file output: writes the blocks into a RIFF/WAVE file as fast as they
// come. The header is a "fmt " chunk of 18 bytes (PCM record with extra size 0)
// and one "data" chunk; the sizes in the header are brought up to date after
// every block, so a file cut off by a crash still reads as what was written.

#include <atomic>
#include <string>

#include "platform/audiobackend.h"
#include "platform/mmio.h"

// RIFF sizes are 32 bit: data beyond this cannot be described by the header.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 38;
inline constexpr std::uint32_t kWavHeaderSize = 46;

class TWavFileBackend final : public TAudioBackend {
public:
  // Creates (or truncates) the file and writes the header. Throws EAudioException.
  TWavFileBackend(const std::string& path, const TAudioFormat& format);
  ~TWavFileBackend() override;
  TWavFileBackend(const TWavFileBackend&) = delete;
  TWavFileBackend& operator=(const TWavFileBackend&) = delete;

  void Play(std::span<const std::uint8_t> pcm) override;
  void Interrupt() override { interrupted_ = true; }
  void Discard() override;
  void Finish() override {}
  void Close() override;
  std::uint64_t PlayedFrames() const override { return played_; }
  TAudioVolumeControl VolumeControl(bool& separate) const override;
  std::string Description() const override { return path_; }

private:
  [[noreturn]] void Fail(const std::string& what, const EMMIOError& error) const;

  const std::string path_;
  const TAudioFormat format_;
  TWaveFileWriter writer_;
  std::uint64_t dataBytes_ = 0;
  std::atomic<bool> interrupted_{false};
  std::atomic<std::uint64_t> played_{0};
};
