#pragma once
// The ALSA output (libasound2): one PCM playback device in blocking mode,
// written from the device thread. Volume goes to the card's "PCM" element, else
// its "Master" element (simple mixer API); a device without either gets the
// soft volume of TAudioDevice.

#include <memory>
#include <string>
#include <vector>

#include "platform/audiobackend.h"

// Opens `pcmName` ("default", "plughw:0,0", ...) for the format. Throws
// EAudioException when the device cannot be opened or cannot play the format.
std::unique_ptr<TAudioBackend> OpenAlsaBackend(const std::string& pcmName,
                                               const TAudioFormat& format);

struct TAlsaPlaybackDevice {
  std::string Name;         // "plughw:C,D"
  std::string Description;  // card name and device name
};

// Every playback device of every sound card, by card and device number.
std::vector<TAlsaPlaybackDevice> ListAlsaPlaybackDevices();
