/*
 * Wraps the host's Notify and Data callbacks so that a missing callback, or one that throws, reads
 * as a false answer. Confirm, Show and Closed act only while the tap is on, and Confirm switches
 * the tap off when either callback is missing or Notify(1) refuses.
 */
#include "plugin/engine/ox_output.h"

bool TOxDataTap::Notify(std::int32_t code) {
  if (!notify_) return false;
  try {
    return notify_(code, user_) != 0;
  } catch (...) {
    return false;
  }
}

bool TOxDataTap::Data(std::span<const std::uint8_t> block, const TAudioFormat& format) {
  if (!data_) return false;
  try {
    return data_(block.data(), format.BitsPerSample, format.Channels,
                 static_cast<std::int32_t>(format.SampleRate),
                 static_cast<std::int32_t>(block.size()), user_) != 0;
  } catch (...) {
    return false;
  }
}

void TOxDataTap::Confirm() {
  if (!on_.load()) return;
  // Once it is off, Show sends no blocks and Closed sends no Notify(0).
  if (!notify_ || !data_ || !Notify(1)) on_.store(false);
}

void TOxDataTap::Closed() {
  if (on_.load()) Notify(0);
}

void TOxDataTap::Show(std::span<const std::uint8_t> block, const TAudioFormat& format) {
  if (on_.load()) Data(block, format);
}
