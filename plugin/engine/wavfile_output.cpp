// Output mode 1: a RIFF "WAVE" file with an 18-byte "fmt " chunk (PCM record,
// extra size 0) and one "data" chunk whose sizes are fixed when it is closed.
// Every block is followed by a 20 ms pause, which leaves the machine to the
// host while a conversion runs.

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mmio.h"
#include "plugin/engine/ox_output.h"

namespace {

constexpr auto kBlockPause = std::chrono::milliseconds(20);
constexpr std::size_t kFmtChunkSize = 18;
constexpr std::uint16_t kWaveFormatPcm = 1;

void StoreLE(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class TWavFileOutput final : public TOxOutput {
public:
  TWavFileOutput(const TOxOutputContext& context, std::string fileName)
      : context_(context), fileName_(std::move(fileName)) {}

  void Open(const TAudioFormat& format) override {
    format_ = format;
    if (fileName_.empty()) throw EOxOutputError("Es ist keine Ausgabedatei angegeben.");
    try {
      writer_.Create(fileName_);
      writer_.CreateChunk(kFourCCRiff, kFourCCWave);
      writer_.CreateChunk(kFourCCFmt);
      std::array<std::uint8_t, kFmtChunkSize> fmt{};
      StoreLE(fmt.data(), kWaveFormatPcm, 2);
      StoreLE(fmt.data() + 2, format.Channels, 2);
      StoreLE(fmt.data() + 4, format.SampleRate, 4);
      StoreLE(fmt.data() + 8, format.BytesPerSecond(), 4);
      StoreLE(fmt.data() + 12, format.BlockAlign(), 2);
      StoreLE(fmt.data() + 14, format.BitsPerSample, 2);
      // bytes 16-17: extra size 0
      writer_.Write(fmt);
      writer_.Ascend();
      writer_.CreateChunk(kFourCCData);
    } catch (const EMMIOError& e) {
      throw EOxOutputError(e.what());
    }
    context_.Tap->Confirm();
  }

  TWriteResult Write(std::span<const std::uint8_t> block) override {
    context_.Tap->Show(block, format_);
    try {
      writer_.Write(block);
    } catch (const EMMIOError&) {
      return TWriteResult::Failed;
    }
    written_ += block.size() / format_.BlockAlign();
    std::this_thread::sleep_for(kBlockPause);
    return TWriteResult::Written;
  }

  void Stop() override { written_ = 0; }
  std::uint64_t PlayedFrames() override { return written_.load(); }

  void Close() override {
    context_.Tap->Closed();
    try {
      writer_.Close();
    } catch (const EMMIOError& e) {
      throw EOxOutputError(e.what());
    }
  }

private:
  TOxOutputContext context_;
  std::string fileName_;
  TMMIOWriter writer_;
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace

std::unique_ptr<TOxOutput> MakeWavFileOutput(const TOxOutputContext& context,
                                             const std::string& fileName) {
  return std::make_unique<TWavFileOutput>(context, fileName);
}
