#pragma once
// What an output (ALSA, null, WAV file) does for TAudioDevice. The device calls
// Play, Discard and Finish on its own thread only, one at a time; Interrupt,
// PlayedFrames and the volume calls may come from any thread.

#include <cstdint>
#include <span>
#include <string>

#include "platform/audioformat.h"

enum class TAudioVolumeControl {
  vcNone,      // no volume (a file)
  vcSoft,      // the device scales the samples before Play
  vcHardware,  // the backend's mixer: SetHardwareVolume/HardwareVolume
};

class TAudioBackend {
public:
  virtual ~TAudioBackend() = default;

  // Plays whole sample frames, blocking until the output has taken them (a file:
  // written; the null device: their duration has passed). Returns early once
  // Interrupt has been called, until the next Discard. Throws EAudioException.
  virtual void Play(std::span<const std::uint8_t> pcm) = 0;

  // Makes a running or the next Play return soon; any thread.
  virtual void Interrupt() = 0;

  // Drops what the output still holds, clears the interrupt and sets the
  // position back to 0.
  virtual void Discard() = 0;

  // Blocks until everything handed to Play has been heard.
  virtual void Finish() = 0;

  // Writes what must be written before the output is given up (the WAV header
  // sizes). Called once, after the device thread has ended. Throws EAudioException.
  virtual void Close() {}

  // Sample frames heard since opening or the last Discard.
  virtual std::uint64_t PlayedFrames() const = 0;

  virtual TAudioVolumeControl VolumeControl(bool& separate) const = 0;
  virtual bool SetHardwareVolume(std::uint32_t) { return false; }
  virtual bool HardwareVolume(std::uint32_t&) const { return false; }

  // For messages: "ALSA default", "Nullgerät", the file name.
  virtual std::string Description() const = 0;
};
