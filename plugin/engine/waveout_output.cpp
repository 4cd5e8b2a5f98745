// Output mode 0: blocks are copied and queued on the audio device up to the
// buffer count; the device reports each block done, and the decode thread then
// shows it to the tap and frees it. While the device is full the thread waits
// in 77 ms steps (or until a block is done).

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audiooutput.h"
#include "plugin/engine/output_device.h"

namespace {

constexpr auto kDeviceWait = std::chrono::milliseconds(77);

class TWaveOutOutput final : public TOxOutput {
public:
  TWaveOutOutput(const TOxOutputContext& context, const std::uint32_t* initialVolume)
      : context_(context),
        hasVolume_(initialVolume != nullptr),
        volume_(initialVolume ? *initialVolume : kAudioVolumeMax) {}

  ~TWaveOutOutput() override {
    std::lock_guard lock(deviceMutex_);
    device_.reset();
  }

  void Open(const TAudioFormat& format) override {
    format_ = format;
    ReplaceDevice(NewDevice());
    std::this_thread::sleep_for(kDeviceWait);
    context_.Tap->Confirm();
  }

  TWriteResult Write(std::span<const std::uint8_t> block) override {
    for (;;) {
      Service();
      if (device_->QueuedCount() < context_.BufferCount) break;
      if (context_.Interrupted()) return TWriteResult::Interrupted;
      device_->WaitFinished(static_cast<std::uint32_t>(kDeviceWait.count()));
    }
    std::vector<std::uint8_t> copy(block.begin(), block.end());
    context_.Tap->Show(copy, format_);
    try {
      const TAudioDevice::TBlockId id = device_->Queue(std::span<const std::uint8_t>(copy));
      blocks_.emplace(id, std::move(copy));
    } catch (const EAudioException&) {
      return TWriteResult::Failed;
    }
    return TWriteResult::Written;
  }

  void Service() override {
    for (const TAudioDevice::TBlockId id : device_->TakeFinished()) {
      const auto it = blocks_.find(id);
      if (it == blocks_.end()) continue;
      context_.Tap->Show(it->second, format_);
      blocks_.erase(it);
    }
  }

  bool Idle() override {
    Service();
    return device_->QueuedCount() == 0 || !device_->Error().empty();
  }

  void WaitForProgress() override {
    device_->WaitFinished(static_cast<std::uint32_t>(kDeviceWait.count()));
  }

  // The device is replaced by a fresh one rather than reset: a reset that
  // races with the device thread can leave the device interrupted, after
  // which it would take blocks without playing them.
  void Stop() override {
    std::unique_ptr<TAudioDevice> fresh = NewDevice();
    std::unique_ptr<TAudioDevice> old = ReplaceDevice(std::move(fresh));
    blocks_.clear();
    DiscardDevice(std::move(old));
  }

  void Close() override {
    std::unique_ptr<TAudioDevice> device;
    {
      std::lock_guard lock(deviceMutex_);
      device = std::move(device_);
    }
    blocks_.clear();
    CloseOutputDevice(std::move(device), *context_.Tap);
  }

  std::uint64_t PlayedFrames() override {
    std::lock_guard lock(deviceMutex_);
    return device_ ? device_->Position() : 0;
  }

  bool SetVolume(std::uint32_t volume) override {
    std::lock_guard lock(deviceMutex_);
    return device_ && device_->SetVolume(volume);
  }
  bool GetVolume(std::uint32_t& volume) override {
    std::lock_guard lock(deviceMutex_);
    return device_ && device_->GetVolume(volume);
  }
  bool CanSetVolume(bool& separate) override {
    std::lock_guard lock(deviceMutex_);
    separate = false;
    return device_ && device_->CanSetVolume(separate);
  }

private:
  // Throws EOxOutputError.
  std::unique_ptr<TAudioDevice> NewDevice() {
    std::unique_ptr<TAudioDevice> device;
    try {
      device = OpenAudioOutput(context_.DeviceNumber, format_);
    } catch (const EAudioException& e) {
      throw EOxOutputError(e.what());
    }
    if (hasVolume_) device->SetVolume(volume_);
    return device;
  }

  std::unique_ptr<TAudioDevice> ReplaceDevice(std::unique_ptr<TAudioDevice> device) {
    if (device_) {
      // The volume the host set on the old device carries over.
      std::uint32_t volume = 0;
      if (device_->GetVolume(volume)) device->SetVolume(volume);
    }
    std::lock_guard lock(deviceMutex_);
    std::swap(device_, device);
    return device;
  }

  TOxOutputContext context_;
  const bool hasVolume_;
  const std::uint32_t volume_;
  // Guards the pointer against the host's volume calls; the decode thread is
  // the only one that changes it.
  std::mutex deviceMutex_;
  std::unique_ptr<TAudioDevice> device_;
  // Copies of the queued blocks until the device is done with them.
  std::map<TAudioDevice::TBlockId, std::vector<std::uint8_t>> blocks_;
};

}  // namespace

std::unique_ptr<TOxOutput> MakeWaveOutOutput(const TOxOutputContext& context,
                                             const std::uint32_t* initialVolume) {
  return std::make_unique<TWaveOutOutput>(context, initialVolume);
}
