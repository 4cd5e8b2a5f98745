/*
 * Runs queued PCM blocks through a TAudioBackend on one device thread. Callers add blocks with
 * Queue; Run plays them one at a time with the mutex released, and Deliver hands finished or
 * dropped ids to the callback or to the finished_ list. Reset and Drain are numbered requests: the
 * thread copies the number it served into resetDone_ or drainDone_ and notifies changed_, so each
 * caller waits for its own number rather than a flag another caller could clear. Close sets stop_,
 * which the thread treats like a reset before it returns. The first backend failure stays in
 * error_, and Queue and Drain throw it from then on.
 */
#include "platform/audiodevice.h"

#include "platform/threadpriority.h"

#include <chrono>
#include <utility>

#include "platform/audiosoftvolume.h"

namespace {

const char* const kClosedText = "Das Audiogerät ist geschlossen.";

}  // namespace

TAudioDevice::TAudioDevice(std::unique_ptr<TAudioBackend> backend, const TAudioFormat& format,
                           TDoneCallback onDone)
    : backend_(std::move(backend)), format_(format), onDone_(std::move(onDone)) {
  // These checks run before the thread starts. A constructor that throws runs no destructor, so a
  // thread started earlier would be left running and unjoined.
  ValidateAudioFormat(format_);
  if (!backend_) throw EAudioException("Kein Audioausgang angegeben.");
  // Read once here; CanSetVolume, SetVolume and GetVolume use this copy without the lock.
  volumeControl_ = backend_->VolumeControl(volumeSeparate_);
  thread_ = std::thread([this] { Run(); });
  // Kept for RefuseOnDeviceThread, which uses it to tell the device thread (where the done
  // callback runs) from the callers.
  threadId_ = thread_.get_id();
}

TAudioDevice::~TAudioDevice() {
  try {
    Close();
  } catch (const std::exception&) {
    // Destruction cannot report; callers who care call Close first.
  }
}

TAudioDevice::TBlockId TAudioDevice::Queue(std::vector<std::uint8_t>&& block) {
  std::lock_guard lock(mutex_);
  if (stop_) throw EAudioException(kClosedText);
  if (!error_.empty()) throw EAudioException(error_);
  // Checked after the closed and failed states. For example, stereo 16-bit has a BlockAlign of 4,
  // so a 10-byte block (two frames and two stray bytes) is refused.
  if (block.size() % format_.BlockAlign() != 0) {
    throw EAudioException("Der Audioblock mit " + std::to_string(block.size()) +
                          " Bytes ist kein Vielfaches der Blockausrichtung von " +
                          std::to_string(format_.BlockAlign()) + " Bytes.");
  }
  // Ids are given out under the lock, so they rise in queue order.
  const TBlockId id = nextId_++;
  queue_.push_back(TBlock{id, std::move(block)});
  ++pending_;
  wake_.notify_one();
  return id;
}

TAudioDevice::TBlockId TAudioDevice::Queue(std::span<const std::uint8_t> block) {
  return Queue(std::vector<std::uint8_t>(block.begin(), block.end()));
}

std::vector<TAudioDevice::TBlockId> TAudioDevice::TakeFinished() {
  std::lock_guard lock(mutex_);
  // Takes the list and leaves it empty in one locked step, so a later call never returns the same
  // id again.
  return std::exchange(finished_, {});
}

bool TAudioDevice::WaitFinished(std::uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  // stop_ ends the wait early, so a waiter is not held for the full timeout after Close.
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return !finished_.empty() || stop_; });
  return !finished_.empty();
}

std::size_t TAudioDevice::QueuedCount() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void TAudioDevice::RefuseOnDeviceThread() const {
  // Reset, Drain and Close all wait on the device thread, and Close joins it. Called from the done
  // callback on that same thread, they would wait on themselves.
  if (std::this_thread::get_id() == threadId_) {
    throw EAudioException(
        "Zurücksetzen, Leeren und Schließen des Audiogeräts sind in seiner Fertig-Meldung nicht "
        "erlaubt.");
  }
}

void TAudioDevice::Reset() {
  RefuseOnDeviceThread();
  std::unique_lock lock(mutex_);
  if (stop_) return;
  // When two Resets arrive before the thread looks, one Discard serves both. The thread copies the
  // latest number (say 3) into resetDone_, which satisfies the waiters holding 2 and 3.
  const std::uint64_t target = ++resetRequested_;
  // Interrupt under the lock: the device thread sees the request (and calls
  // Discard, which ends the interruption) only after this, never before.
  backend_->Interrupt();
  wake_.notify_one();
  // Returns as soon as Close has begun; the thread still drops the queue on its way out.
  changed_.wait(lock, [&] { return resetDone_ >= target || stop_; });
}

void TAudioDevice::Drain() {
  RefuseOnDeviceThread();
  std::unique_lock lock(mutex_);
  if (stop_) throw EAudioException(kClosedText);
  if (!error_.empty()) throw EAudioException(error_);
  const std::uint64_t target = ++drainRequested_;
  wake_.notify_one();
  changed_.wait(lock, [&] { return drainDone_ >= target || stop_; });
  // Covers a failure that happened while this drain was being served, in Play or in Finish.
  if (!error_.empty()) throw EAudioException(error_);
}

void TAudioDevice::Close() {
  RefuseOnDeviceThread();
  // A second concurrent Close waits here until the first has joined. It then finds closed_ set and
  // returns. Because closed_ is set before backend_->Close, a backend Close that throws is never
  // tried again.
  std::lock_guard closing(closeMutex_);
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    stop_ = true;
    wake_.notify_all();
    changed_.notify_all();
  }
  // Makes a Play that is blocking return, so the thread can see stop_.
  backend_->Interrupt();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  backend_->Close();
}

bool TAudioDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return !stop_;
}

// Needs no mutex_: the backend contract allows PlayedFrames from any thread.
std::uint64_t TAudioDevice::Position() const { return backend_->PlayedFrames(); }

bool TAudioDevice::CanSetVolume(bool& separate) const {
  switch (volumeControl_) {
    case TAudioVolumeControl::vcNone:
      separate = false;
      return false;
    case TAudioVolumeControl::vcSoft:
      separate = format_.Channels > 1;
      return true;
    case TAudioVolumeControl::vcHardware:
      separate = volumeSeparate_;
      return true;
  }
  return false;
}

bool TAudioDevice::SetVolume(std::uint32_t volume) {
  if (volumeControl_ == TAudioVolumeControl::vcHardware) return backend_->SetHardwareVolume(volume);
  if (volumeControl_ == TAudioVolumeControl::vcNone) return false;
  std::lock_guard lock(mutex_);
  // Run reads this when it takes the next block, so a change leaves the block already playing as
  // it is.
  softVolume_ = volume;
  return true;
}

bool TAudioDevice::GetVolume(std::uint32_t& volume) const {
  if (volumeControl_ == TAudioVolumeControl::vcHardware) return backend_->HardwareVolume(volume);
  if (volumeControl_ == TAudioVolumeControl::vcNone) return false;
  std::lock_guard lock(mutex_);
  volume = softVolume_;
  return true;
}

std::string TAudioDevice::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void TAudioDevice::DropAll(std::vector<TBlockId>& done) {
  // Appends in queue order; the caller holds mutex_.
  for (const TBlock& block : queue_) done.push_back(block.Id);
  queue_.clear();
}

void TAudioDevice::Deliver(std::vector<TBlockId>& done) {
  if (done.empty()) return;
  // The callbacks run before the mutex is taken, so they may call Queue. pending_ drops only
  // afterwards, so QueuedCount still counts a block while its callback runs.
  if (onDone_) {
    for (TBlockId id : done) onDone_(id);
  }
  std::lock_guard lock(mutex_);
  if (!onDone_) finished_.insert(finished_.end(), done.begin(), done.end());
  pending_ -= done.size();
  changed_.notify_all();
  done.clear();
}

void TAudioDevice::Run() {
  RaiseAudioThreadPriority();
  std::vector<TBlockId> done;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] {
      return stop_ || resetRequested_ != resetDone_ || !queue_.empty() ||
             drainRequested_ != drainDone_;
    });
    // Stop and reset are handled before queued blocks, so no block is played once either has been
    // asked for.
    if (stop_ || resetRequested_ != resetDone_) {
      // stop_ is read now, while locked; the decision to return depends on what was asked before
      // the Discard.
      const bool stopping = stop_;
      const std::uint64_t target = resetRequested_;
      DropAll(done);
      // Discard and the callbacks run unlocked, so callers are not held up and callbacks may queue
      // more blocks.
      lock.unlock();
      std::string failure;
      try {
        backend_->Discard();
      } catch (const std::exception& e) {
        failure = e.what();
      }
      Deliver(done);
      lock.lock();
      if (!failure.empty() && error_.empty()) error_ = failure;
      // Set even when stopping, so a Reset that is waiting still finishes.
      resetDone_ = target;
      changed_.notify_all();
      if (stopping) return;
      continue;
    }
    if (!queue_.empty()) {
      TBlock block = std::move(queue_.front());
      queue_.pop_front();
      // The volume is copied under the lock and applied to the block's own bytes, which were moved
      // out of the queue.
      const std::uint32_t volume = softVolume_;
      lock.unlock();
      std::string failure;
      try {
        if (volumeControl_ == TAudioVolumeControl::vcSoft) {
          ApplySoftVolume(block.Data, format_, volume);
        }
        backend_->Play(block.Data);
      } catch (const std::exception& e) {
        failure = e.what();
      }
      lock.lock();
      // A block cut short by Reset counts as done like the ones it drops.
      done.push_back(block.Id);
      // A failing Play drops every remaining block and reports them together with this one, so
      // every id is still reported.
      if (!failure.empty()) {
        if (error_.empty()) error_ = failure;
        DropAll(done);
      }
      lock.unlock();
      Deliver(done);
      lock.lock();
      continue;
    }
    // Nothing queued: a drain request finishes what the output still holds.
    const std::uint64_t target = drainRequested_;
    const bool failed = !error_.empty();
    lock.unlock();
    std::string failure;
    // After a failure Finish is skipped, but drainDone_ still advances. Drain therefore returns
    // and throws the stored error.
    if (!failed) {
      try {
        backend_->Finish();
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    lock.lock();
    if (!failure.empty() && error_.empty()) error_ = failure;
    drainDone_ = target;
    changed_.notify_all();
  }
}
