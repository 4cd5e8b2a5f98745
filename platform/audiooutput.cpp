/*
 * Turns a device number into a running TAudioDevice. AudioOutputDevices lists ALSA's "default" as
 * number 0 and the enumerated playback devices after it. OpenAudioOutput tries the ALSA backend
 * for the number and otherwise falls back to the null backend, reporting that fallback once
 * through a TAudioFallbackNotice. The null backend writes a per-block log when the environment
 * variable names a file. The overload without a notice uses one function-static notice whose sink
 * forwards, under a mutex, to whatever SetAudioFallbackSink last installed.
 */
#include "platform/audiooutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/audioalsa.h"
#include "platform/audionull.h"
#include "platform/audiowavfile.h"

std::vector<TAudioOutputInfo> AudioOutputDevices() {
  std::vector<TAudioOutputInfo> outputs{{0, "default", "Standardgerät"}};
  for (TAlsaPlaybackDevice& device : ListAlsaPlaybackDevices()) {
    // Number is the current list size, so the devices are numbered 1, 2, ... in enumeration order.
    outputs.push_back({static_cast<int>(outputs.size()), std::move(device.Name),
                       std::move(device.Description)});
  }
  return outputs;
}

TAudioFallbackNotice::TAudioFallbackNotice(std::function<void(const std::string&)> sink)
    : sink_(std::move(sink)) {}

void TAudioFallbackNotice::Report(const std::string& text) {
  // exchange sets the flag and returns its old value in one step, so only the first Report from
  // any thread passes text on. Later texts are dropped even when they differ.
  if (reported_.exchange(true)) return;
  if (sink_) sink_(text);
}

std::unique_ptr<TAudioDevice> OpenAudioOutput(int deviceNumber, const TAudioFormat& format,
                                              TAudioDevice::TDoneCallback onDone,
                                              TAudioFallbackNotice& notice) {
  ValidateAudioFormat(format);
  if (deviceNumber < 0) {
    throw EAudioException("Ungültige Audiogerätenummer " + std::to_string(deviceNumber) + ".");
  }
  const std::vector<TAudioOutputInfo> outputs = AudioOutputDevices();
  if (static_cast<std::size_t>(deviceNumber) < outputs.size()) {
    try {
      // onDone is copied rather than moved, because when this throws the same callback is still
      // needed for the null device below.
      return std::make_unique<TAudioDevice>(OpenAlsaBackend(outputs[deviceNumber].Name, format),
                                            format, onDone);
    } catch (const EAudioException&) {
      // Falls through to the null device below.
    }
  } else if (outputs.size() > 1) {
    // A number beyond the list throws only when sound cards exist. With only "default" listed,
    // number 5 goes straight to the null device.
    throw EAudioException("Das Audiogerät Nr. " + std::to_string(deviceNumber) +
                          " gibt es nicht; vorhanden sind die Nummern 0 bis " +
                          std::to_string(outputs.size() - 1) + ".");
  }
  notice.Report(kNullDeviceFallbackText);
  // An empty value counts as unset.
  if (const char* log = std::getenv(kNullAudioLogVariable); log != nullptr && *log != '\0') {
    return std::make_unique<TAudioDevice>(std::make_unique<TNullBackend>(format, std::string(log)), format,
                                          std::move(onDone));
  }
  return OpenNullOutput(format, std::move(onDone));
}

namespace {

std::mutex processSinkMutex;
std::function<void(const std::string&)> processSink;

}  // namespace

void SetAudioFallbackSink(std::function<void(const std::string&)> sink) {
  const std::lock_guard lock(processSinkMutex);
  processSink = std::move(sink);
}

std::unique_ptr<TAudioDevice> OpenAudioOutput(int deviceNumber, const TAudioFormat& format,
                                              TAudioDevice::TDoneCallback onDone) {
  // Built once, on the first call. The lambda looks up processSink when it reports, so a sink
  // installed after this still receives the notice.
  static TAudioFallbackNotice processNotice([](const std::string& text) {
    // The lock keeps SetAudioFallbackSink from replacing the sink while it runs.
    const std::lock_guard lock(processSinkMutex);
    if (processSink) processSink(text);
  });
  return OpenAudioOutput(deviceNumber, format, std::move(onDone), processNotice);
}

std::unique_ptr<TAudioDevice> OpenNullOutput(const TAudioFormat& format,
                                             TAudioDevice::TDoneCallback onDone) {
  ValidateAudioFormat(format);
  return std::make_unique<TAudioDevice>(std::make_unique<TNullBackend>(format), format,
                                        std::move(onDone));
}

std::unique_ptr<TAudioDevice> OpenNullOutput(const TAudioFormat& format, const TAudioClock& clock,
                                             TAudioDevice::TDoneCallback onDone) {
  ValidateAudioFormat(format);
  return std::make_unique<TAudioDevice>(std::make_unique<TNullBackend>(format, clock), format,
                                        std::move(onDone));
}

std::unique_ptr<TAudioDevice> OpenWavFileOutput(const std::string& path,
                                                const TAudioFormat& format,
                                                TAudioDevice::TDoneCallback onDone) {
  ValidateAudioFormat(format);
  return std::make_unique<TAudioDevice>(std::make_unique<TWavFileBackend>(path, format), format,
                                        std::move(onDone));
}
