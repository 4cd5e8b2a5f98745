#pragma once
// Frame durations and the length estimates of a stream, by the figures of its
// first frame header.

#include <cstdint>

#include "codec/mpeg/frame_header.h"

// Milliseconds of one frame: 1152 samples at the MPEG-1 rates, 576 at the
// MPEG-2 and MPEG-2.5 rates (also for Layer I streams).
double FrameDurationMs(int rateIndex);

// Bytes of a frame with this header, header included, without its padding slot.
int FrameLengthWithoutPadding(const TFrameHeader& header);

// Frames in `inputSize` bytes: size ÷ (frame length without padding + 1). The
// +1 stands for the average padding of a constant bit-rate stream.
std::int64_t EstimatedFrames(std::int64_t inputSize, const TFrameHeader& first);

// Milliseconds of `frames` frames, rounded to the nearest and capped to 32 bits.
std::int32_t FramesToMs(std::int64_t frames, double frameMs);
// The frame number nearest to `ms`.
std::int64_t MsToFrames(std::int64_t ms, double frameMs);
