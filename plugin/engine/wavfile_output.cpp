// Output mode 1: a RIFF "WAVE" file with an 18-byte "fmt " chunk (PCM record,
// extra size 0) and one "data" chunk whose sizes are fixed when it is closed.
// Every block is followed by a 20 ms pause, which leaves the machine to the
// host while a conversion runs.

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mmio.h"
#include "plugin/engine/ox_output.h"

namespace {

constexpr auto kBlockPause = std::chrono::milliseconds(20);

class TWavFileOutput final : public TOxOutput {
public:
  TWavFileOutput(const TOxOutputContext& context, std::string fileName)
      : context_(context), fileName_(std::move(fileName)) {}

  void Open(const TAudioFormat& format) override {
    format_ = format;
    if (fileName_.empty()) throw EOxOutputError("Es ist keine Ausgabedatei angegeben.");
    try {
      writer_.Create(fileName_, {1, format.Channels, format.SampleRate, format.BitsPerSample}, kWaveFmtExSize);
    } catch (const EMMIOError& e) {
      throw EOxOutputError(e.what());
    }
    context_.Tap->Confirm();
  }

  TWriteResult Write(std::span<const std::uint8_t> block) override {
    context_.Tap->Show(block, format_);
    try {
      writer_.WriteSamples(block);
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
  TWaveFileWriter writer_;
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace

std::unique_ptr<TOxOutput> MakeWavFileOutput(const TOxOutputContext& context,
                                             const std::string& fileName) {
  return std::make_unique<TWavFileOutput>(context, fileName);
}
