#pragma once
// Closing the audio device of the device outputs (wave-out and buffered).

#include <memory>

#include "platform/audiooutput.h"
#include "plugin/engine/ox_output.h"

// Closes a device that a fresh one replaced; what it still held is dropped anyway.
void DiscardDevice(std::unique_ptr<TAudioDevice> old);

// Closes the output's device (already taken from the output under its lock; may
// be empty), tells the tap, and reports a failed close as EOxOutputError.
void CloseOutputDevice(std::unique_ptr<TAudioDevice> device, TOxDataTap& tap);
