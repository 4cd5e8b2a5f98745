#pragma once
// The four outputs of the decode thread behind one interface, and the data tap
// that shows the host every block of outputs 0 to 2.
//
// Life of an output on the decode thread: Open → (Write | Service | Idle/
// WaitForProgress while draining | Stop)* → Close. Write, Idle and
// WaitForProgress run on the decode thread only; the volume calls come from
// the host's thread at any time and are safe against the decode thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/audioformat.h"
#include "abi/oxapi.h"

// An output that cannot be opened; carries a German message.
class EOxOutputError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class TWriteResult {
  Written,
  Interrupted,  // a pause or stop request came while waiting for room; retry later
  Failed,
};

inline constexpr std::uint8_t kSilence16 = 0x00;
inline constexpr std::uint8_t kSilence8 = 0x80;

// Calls the host's Data and Notify callbacks; a callback that throws answers false.
class TOxDataTap {
public:
  TOxDataTap(OXOutDataCB data, OXOutNotifyCB notify, void* user, std::atomic<bool>& on)
      : data_(data), notify_(notify), user_(user), on_(on) {}

  bool On() const { return on_.load(); }
  bool HasCallbacks() const { return data_ && notify_; }
  // At opening in outputs 0 to 2: a missing Notify or a false answer turns the tap off.
  void Confirm();
  // At closing while the tap is on.
  void Closed();
  // While the tap is on (outputs 0 to 2); the answer does not matter there.
  void Show(std::span<const std::uint8_t> block, const TAudioFormat& format);

  // The plain calls for output 3.
  bool Notify(std::int32_t code);
  bool Data(std::span<const std::uint8_t> block, const TAudioFormat& format);

private:
  OXOutDataCB data_;
  OXOutNotifyCB notify_;
  void* user_;
  std::atomic<bool>& on_;
};

// What the decode thread hands an output.
struct TOxOutputContext {
  TOxDataTap* Tap = nullptr;
  // True while a pause or stop request waits; a waiting Write leaves then.
  std::function<bool()> Interrupted;
  int DeviceNumber = 0;
  std::uint32_t BufferCount = 8;
  std::uint32_t BufferSize = 16384;
  double FrameMs = 26.1224;
};

class TOxOutput {
public:
  virtual ~TOxOutput() = default;

  // Throws EOxOutputError.
  virtual void Open(const TAudioFormat& format) = 0;
  virtual TWriteResult Write(std::span<const std::uint8_t> block) = 0;
  // Frees what the device has finished (and shows it to the tap).
  virtual void Service() {}
  // True when everything written has been played.
  virtual bool Idle() { return true; }
  // Waits a little for the device to make progress.
  virtual void WaitForProgress() {}
  // Drops what is queued and stops at once.
  virtual void Stop() {}
  // Closes; errors (a WAV file that cannot be finished) throw EOxOutputError.
  virtual void Close() = 0;
  // Sample frames heard since Open or the last Stop: played by the device,
  // written to the file, taken by the callback. Thread-safe.
  virtual std::uint64_t PlayedFrames() = 0;

  // Volume word: false when the output has none. Thread-safe.
  virtual bool SetVolume(std::uint32_t) { return false; }
  virtual bool GetVolume(std::uint32_t&) { return false; }
  virtual bool CanSetVolume(bool& separate) {
    separate = false;
    return false;
  }

  const TAudioFormat& Format() const { return format_; }

protected:
  TAudioFormat format_;
};

// Output mode 0: the audio device chosen by number.
std::unique_ptr<TOxOutput> MakeWaveOutOutput(const TOxOutputContext& context,
                                             const std::uint32_t* initialVolume);
// Output mode 1: a RIFF/WAVE file.
std::unique_ptr<TOxOutput> MakeWavFileOutput(const TOxOutputContext& context,
                                             const std::string& fileName);
// Output mode 2: the memory queue fed into the looping device buffer by a timer.
std::unique_ptr<TOxOutput> MakeBufferedOutput(const TOxOutputContext& context,
                                              std::int32_t attenuation);
// Output mode 3: the host's Data callback.
std::unique_ptr<TOxOutput> MakeCallbackOutput(const TOxOutputContext& context);

// Output mode 2's volume: attenuation in hundredths of a decibel, 0 loudest,
// kMinAttenuation silent; the louder half of the volume word counts.
inline constexpr std::int32_t kMinAttenuation = -10000;
std::int32_t VolumeToAttenuation(std::uint32_t volume);
std::uint32_t AttenuationToVolume(std::int32_t attenuation);
