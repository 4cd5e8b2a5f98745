// Output mode 3: every block goes to the host's Data callback, which must
// accept it; Notify(1) at opening must answer true.

#include <atomic>

#include "plugin/engine/ox_output.h"

namespace {

// Every block goes to the tap's Data callback and nothing is queued, so the count of frames the
// host took serves as the played position.
class TCallbackOutput final : public TOxOutput {
public:
  explicit TCallbackOutput(const TOxOutputContext& context) : context_(context) {}

  void Open(const TAudioFormat& format) override {
    format_ = format;
    // A refusal from Notify(1), or a missing or throwing Notify callback, which the tap reports as
    // false, throws and leaves opened_ false, so Close then sends no Notify(0).
    if (!context_.Tap->Notify(1)) {
      throw EOxOutputError("Der Rückruf Notify hat das Öffnen der Ausgabe abgelehnt.");
    }
    opened_ = true;
  }

  TWriteResult Write(std::span<const std::uint8_t> block) override {
    if (!context_.Tap->Data(block, format_)) return TWriteResult::Failed;
    // Frames, not bytes: a 4096-byte block with a 4-byte BlockAlign adds 1024.
    taken_ += block.size() / format_.BlockAlign();
    return TWriteResult::Written;
  }

  // Stop only zeroes the count, because the host already holds every block it accepted.
  void Stop() override { taken_ = 0; }
  std::uint64_t PlayedFrames() override { return taken_.load(); }

  void Close() override {
    if (opened_) context_.Tap->Notify(0);
    opened_ = false;
  }

private:
  TOxOutputContext context_;
  bool opened_ = false;
  std::atomic<std::uint64_t> taken_{0};
};

}  // namespace

std::unique_ptr<TOxOutput> MakeCallbackOutput(const TOxOutputContext& context) {
  return std::make_unique<TCallbackOutput>(context);
}
