#pragma once
// TMCIPlaySound: the media-device engine. Each operation is one media-control
// command on the open device (platform/mci, over GStreamer). The device type
// comes from the extension, unless the settings key "mci extensions" names one
// for it (key: the upper-case extension without its dot).
//
// Errors are EMCIException with the command's prefix and the device's reason;
// the playback component then falls back to the next engine.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/playback/playsoundcontainer.h"

class TPlaySound;
class TMciDevice;

class EMCIException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The settings key of the extension overrides.
inline constexpr const char* kMciExtensionsKey = "\\Software\\Zub\\Melvox3\\mci extensions";
inline constexpr const char* kMciNoEntry = "-FEHLER-";

class TMCIPlaySound : public TPlaySoundContainer {
public:
  explicit TMCIPlaySound(TPlaySound& owner);
  ~TMCIPlaySound() override;

  // The device type for a file: the override for its extension, else by extension.
  static std::string DeviceTypeFor(const std::string& fileName);
  // The device type by extension alone (".WAV" waveaudio, ".CDA" CDAudio, ...).
  static std::string DeviceTypeByExtension(const std::string& upperExt);

  // True when the media devices can be used on this machine.
  static bool Available();

  // Set once the device is open; "" before.
  const std::string& DeviceType() const { return deviceType_; }

  void Open() override;
  void Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override;
  TPSStatus GetStatus() override;
  std::optional<TEngineKind> Kind() const override { return TEngineKind::ekMCI; }

private:
  [[noreturn]] void Fail(const char* prefix);

  TPlaySound& player_;
  std::unique_ptr<TMciDevice> device_;
  std::string deviceType_;
};
