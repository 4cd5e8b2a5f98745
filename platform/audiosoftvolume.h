#pragma once
// Volume applied to the samples themselves, for devices without a mixer control.

#include <cstdint>
#include <span>

#include "platform/audioformat.h"

// Scales interleaved PCM in place: even channels (0 = left) by the left half of
// the volume word, odd channels by the right half. 8-bit samples are scaled
// around their midpoint 0x80. The full volume leaves the bytes unchanged.
void ApplySoftVolume(std::span<std::uint8_t> pcm, const TAudioFormat& format,
                     std::uint32_t volume);
