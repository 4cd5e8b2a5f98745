/*
 * Splits an APIC frame body into its encoding, MIME type, picture type, description and picture
 * bytes, and refuses any body whose fields are cut off.
 */
#include "metadata/id3v2picture.h"

#include "metadata/id3v2frame.h"

std::optional<TID3v2Picture> ParseApicFrame(std::span<const std::uint8_t> body) {
  if (body.empty()) return std::nullopt;
  TID3v2Picture picture;
  const std::uint8_t encoding = body[0];
  // Encodings above 3 are refused here, while DecodeID3v2Text would read them as 8-bit text.
  if (encoding > 3) return std::nullopt;
  std::span<const std::uint8_t> rest = body.subspan(1);
  // The MIME type is ISO-8859-1 and always ends with a single zero byte.
  std::span<const std::uint8_t> afterMime;
  const std::span<const std::uint8_t> mime = UntilTerminator(0, rest, &afterMime);
  // UntilTerminator returns the whole span when it finds no zero, so an equal length means the
  // terminator is missing.
  if (mime.size() == rest.size()) return std::nullopt;  // no terminator
  picture.MimeType.assign(mime.begin(), mime.end());
  if (picture.MimeType == "-->") return std::nullopt;
  if (afterMime.empty()) return std::nullopt;
  picture.PictureType = afterMime[0];
  rest = afterMime.subspan(1);
  std::span<const std::uint8_t> data;
  const std::span<const std::uint8_t> description = UntilTerminator(encoding, rest, &data);
  // The description ends with the terminator of its own encoding, which is two zero bytes for
  // UTF-16.
  if (description.size() == rest.size()) return std::nullopt;
  picture.Description = DecodeID3v2Text(encoding, description);
  if (data.empty() || data.size() > kMaxPictureBytes) return std::nullopt;
  picture.Data.assign(data.begin(), data.end());
  return picture;
}
