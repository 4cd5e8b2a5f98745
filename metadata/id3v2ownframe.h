#pragma once
// XZUB: the program's own ID3v2 frame, which carries the song's whole format
// part so that a later read need not decode the audio.

#include <cstdint>
#include <span>
#include <vector>

#include "metadata/id3tag.h"

inline constexpr char kOwnFrameId[] = "XZUB";

// The banner that opens the frame; the reader recognises the frame by it.
inline constexpr char kOwnFrameBanner[] =
    "===========================================================\r\n"
    "= Melvox - Musikverwaltung                                =\r\n"
    "= Formatdaten des Liedes, geschrieben von Melvox         =\r\n"
    "==========================================================\r\n";
inline constexpr std::size_t kOwnFrameBannerSize = 242;
static_assert(sizeof(kOwnFrameBanner) - 1 == kOwnFrameBannerSize);

// The shorter banner of older versions, accepted on reading.
inline constexpr char kOldOwnFrameBanner[] =
    "=======================\r\n"
    "= Melvox Formatdaten  =\r\n";
inline constexpr std::size_t kOldOwnFrameBannerSize = 50;
static_assert(sizeof(kOldOwnFrameBanner) - 1 == kOldOwnFrameBannerSize);

// Bitrate .. AddTime, little-endian, no gaps.
inline constexpr std::size_t kFormatBlockSize = 29;

// The frame body: banner, encoding 0, FormatText and a 0, the format block.
std::vector<std::uint8_t> EncodeOwnFrame(const TID3Tag& tag);

// Fills FormatText and the format block fields of `tag` from a frame body;
// missing trailing bytes leave their fields as they are. False when the body
// does not start with one of the banners.
bool DecodeOwnFrame(std::span<const std::uint8_t> body, TID3Tag& tag);
