#pragma once
// The information frame that encoders put first in an MPEG Layer III stream:
// the Xing/Info header (frame and byte counts, seek table) with LAME's
// extension (encoder delay and padding, ReplayGain), or Fraunhofer's VBRI.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/mpeg/frame_header.h"

struct TLameInfo {
  bool xing = false;               // a Xing/Info or VBRI frame: it carries no audio
  std::optional<std::uint32_t> frames;  // audio frames after the information frame
  std::optional<std::uint32_t> bytes;   // bytes of the stream, information frame included
  bool haveToc = false;
  std::array<std::uint8_t, 100> toc{};  // byte position per percent of the duration, in 1/256
  bool lame = false;               // the LAME extension was found
  int encoderDelay = 0;            // samples the encoder put in front
  int encoderPadding = 0;          // samples it appended
  std::optional<double> trackGain;  // dB
  std::optional<double> albumGain;  // dB
};

// Reads the information frame from the first frame's header and body (the
// bytes after the four header bytes). Nothing found: xing = false.
TLameInfo ReadLameInfo(const TFrameHeader& header, std::span<const std::uint8_t> body);

// Samples of delay our synthesis adds in front of the first encoded sample
// (the filter bank's 528 plus one), trimmed with the encoder delay.
inline constexpr int kDecoderDelay = 529;
