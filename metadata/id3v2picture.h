#pragma once
// The attached picture frame APIC (ID3v2.3 section 4.15; ID3v2.2 PIC arrives
// already rewritten as APIC): text encoding, MIME type, picture type,
// description, picture data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Largest picture taken from a tag; covers are a few hundred kilobytes.
inline constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;
// Picture type of the front cover, preferred when a tag holds several pictures.
inline constexpr std::uint8_t kPictureFrontCover = 3;

struct TID3v2Picture {
  std::string MimeType;      // as stored ("image/jpeg"); "-->" marks a link instead of data
  std::uint8_t PictureType = 0;
  std::string Description;   // UTF-8
  std::vector<std::uint8_t> Data;
};

// The picture of an APIC frame body after the per-frame transforms. Nullopt for
// a body that ends inside its fields, a link ("-->"), no data or more than
// kMaxPictureBytes of it.
std::optional<TID3v2Picture> ParseApicFrame(std::span<const std::uint8_t> body);
