/*
 * Closes audio devices. DiscardDevice ignores a failed close of a replaced device, while
 * CloseOutputDevice tells the tap first and then reports the failure.
 */
#include "plugin/engine/output_device.h"

#include <string>

void DiscardDevice(std::unique_ptr<TAudioDevice> old) {
  if (!old) return;
  try {
    old->Close();
  } catch (const EAudioException&) {
  }
}

void CloseOutputDevice(std::unique_ptr<TAudioDevice> device, TOxDataTap& tap) {
  std::string error;
  try {
    if (device) device->Close();
  } catch (const EAudioException& e) {
    error = e.what();
  }
  // The tap hears of the close even when the device failed to close.
  tap.Closed();
  if (!error.empty()) throw EOxOutputError(error);
}
