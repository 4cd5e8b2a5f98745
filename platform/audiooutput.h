#pragma once
// Opening audio outputs: the numbered playback devices, the automatic fallback
// to the null device, and the WAV-file output.
//
// Device numbers: 0 is ALSA's "default" device (the user's sound server or
// first card); 1, 2, ... are "plughw:C,D" for every playback device of every
// sound card in card and device order. "plughw" converts rate and sample format
// in ALSA, so every valid format opens.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audioclock.h"
#include "platform/audiodevice.h"

inline constexpr char kNullDeviceFallbackText[] =
    "Kein Audiogerät gefunden – Wiedergabe auf dem Nullgerät.";

struct TAudioOutputInfo {
  int Number = 0;
  std::string Name;         // the ALSA PCM name
  std::string Description;  // for the options dialog
};

std::vector<TAudioOutputInfo> AudioOutputDevices();

// Says once, for its whole lifetime, that playback went to the null device.
// A program holds one (OpenAudioOutput without it uses one per process that
// passes the text to the sink of SetAudioFallbackSink). Thread-safe.
class TAudioFallbackNotice {
public:
  explicit TAudioFallbackNotice(std::function<void(const std::string&)> sink);
  void Report(const std::string& text);
  bool Reported() const { return reported_; }

private:
  std::function<void(const std::string&)> sink_;
  std::atomic<bool> reported_{false};
};

// Opens device `deviceNumber` for the format. When no ALSA device opens (no
// sound card, the device busy or gone) playback goes to the null device and
// `notice` reports kNullDeviceFallbackText. Throws EAudioException for an
// invalid format, a negative number, or a number beyond the devices of a
// machine that has sound cards.
std::unique_ptr<TAudioDevice> OpenAudioOutput(int deviceNumber, const TAudioFormat& format,
                                              TAudioDevice::TDoneCallback onDone,
                                              TAudioFallbackNotice& notice);
std::unique_ptr<TAudioDevice> OpenAudioOutput(int deviceNumber, const TAudioFormat& format,
                                              TAudioDevice::TDoneCallback onDone = {});

// Installs where the per-process notice goes: the command line writes it to
// stderr, a window shows it. Until a program installs one, the notice is dropped.
void SetAudioFallbackSink(std::function<void(const std::string&)> sink);

std::unique_ptr<TAudioDevice> OpenNullOutput(const TAudioFormat& format,
                                             TAudioDevice::TDoneCallback onDone = {});
// The null device playing by `clock` (a test's hand-moved clock).
std::unique_ptr<TAudioDevice> OpenNullOutput(const TAudioFormat& format, const TAudioClock& clock,
                                             TAudioDevice::TDoneCallback onDone = {});

// Creates (or overwrites) the WAV file. Throws EAudioException.
std::unique_ptr<TAudioDevice> OpenWavFileOutput(const std::string& path,
                                                const TAudioFormat& format,
                                                TAudioDevice::TDoneCallback onDone = {});
