// Output mode 3: every block goes to the host's Data callback, which must
// accept it; Notify(1) at opening must answer true.

#include "plugin/engine/ox_output.h"

namespace {

class TCallbackOutput final : public TOxOutput {
public:
  explicit TCallbackOutput(const TOxOutputContext& context) : context_(context) {}

  void Open(const TAudioFormat& format) override {
    format_ = format;
    if (!context_.Tap->Notify(1)) {
      throw EOxOutputError("Der Rückruf Notify hat das Öffnen der Ausgabe abgelehnt.");
    }
    opened_ = true;
  }

  TWriteResult Write(std::span<const std::uint8_t> block) override {
    return context_.Tap->Data(block, format_) ? TWriteResult::Written : TWriteResult::Failed;
  }

  void Close() override {
    if (opened_) context_.Tap->Notify(0);
    opened_ = false;
  }

private:
  TOxOutputContext context_;
  bool opened_ = false;
};

}  // namespace

std::unique_ptr<TOxOutput> MakeCallbackOutput(const TOxOutputContext& context) {
  return std::make_unique<TCallbackOutput>(context);
}
