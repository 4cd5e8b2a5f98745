#pragma once
// The German texts under which the ID3v2 reader reports each frame to the
// property view.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// "Titel (TIT2)"; an identifier without a known meaning gives "Unbekannter Rahmen (XXXX)".
std::string FrameReportName(std::string_view id);

// The value shown for a frame that is only reported. `body` holds the frame's
// data (possibly only its first bytes); `fullSize` is the frame's whole size.
std::string FrameReportValue(std::string_view id, std::span<const std::uint8_t> body, std::uint64_t fullSize);

// Picture type names of APIC (ID3v2.3 section 4.15).
std::string_view PictureTypeName(std::uint8_t type);
