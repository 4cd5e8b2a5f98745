/*
 * Measures how many bytes of an existing ID3v2 tag the given bytes provably hold. It walks the
 * header, an optional extended header and the frames, and trusts a size only where it fits the
 * bytes at hand. A tag in version 2.2 or 2.3 that is unsynchronised as a whole is not walked; it
 * ends at the first MPEG sync pair instead. Zero padding is then counted, and the footer only
 * where the walk reached the declared end exactly.
 */
#include "metadata/id3v2extent.h"

#include <algorithm>
#include <cstring>

#include "metadata/id3v2frame.h"
#include "metadata/id3v2header.h"
#include "metadata/mpegheader.h"

namespace {

constexpr char kFooterSignature[] = "3DI";
// ID3v2.4 section 3.2: the extended header is at least 6 bytes; ID3v2.3 section 3.2: 6 or 10 after its size field.
constexpr std::uint64_t kMinExtendedHeaderV4 = 6;

// Returns the index of the first pair that IsMpegSync accepts, or `to` when no pair lies wholly
// before `to`.
std::uint64_t FirstSync(std::span<const std::uint8_t> bytes, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t i = from; i + 1 < to; ++i)
    if (IsMpegSync(bytes[i], bytes[i + 1])) return i;
  return to;
}

}  // namespace

std::uint64_t ProvenID3v2Extent(std::span<const std::uint8_t> bytes) {
  if (!IsPlausibleID3v2Header(bytes)) return 0;
  // The plausibility check guarantees at least 10 bytes, so ParseID3v2Header cannot return nullopt
  // here.
  const TID3v2Header header = *ParseID3v2Header(bytes);
  const int version = header.MajorVersion;
  const std::uint64_t declaredEnd = kID3v2HeaderSize + std::uint64_t{header.Size};
  // Example: a declared body of 4,096 bytes with only 2,000 bytes given makes declaredEnd 4,106
  // and end 2,000, so no later read passes the span.
  const std::uint64_t end = std::min<std::uint64_t>(declaredEnd, bytes.size());

  std::uint64_t pos = kID3v2HeaderSize;
  // Only versions up to 2.3 take the sync-scan path; an ID3v2.4 tag with the flag is still walked
  // frame by frame.
  if ((header.Flags & kID3v2FlagUnsync) && version <= 3) {
    pos = FirstSync(bytes, pos, end);
  } else {
    if (version >= 3 && (header.Flags & kID3v2FlagExtended)) {
      if (end - pos < 4) return pos;
      // For v3 the size field excludes its own four bytes, so a field of 6 gives ext 10.
      const std::uint64_t ext = version == 3 ? 4 + std::uint64_t{LoadBE32(bytes.data() + pos)}
                                             : std::uint64_t{GetSyncsafe32(bytes.data() + pos)};
      // An extended header that is too short or overruns end is not skipped; the proven extent
      // stops in front of it.
      if (ext < (version == 3 ? 10u : kMinExtendedHeaderV4) || ext > end - pos) return pos;
      pos += ext;
    }
    const std::size_t frameHeader = FrameHeaderSize(version);
    while (end - pos >= frameHeader) {
      const auto frame = ParseFrameHeader(bytes.subspan(static_cast<std::size_t>(pos), frameHeader), version);
      // The loop condition keeps end - pos - frameHeader from wrapping.
      if (!frame || frame->Size > end - pos - frameHeader) break;
      pos += frameHeader + frame->Size;
    }
  }
  while (pos < end && bytes[static_cast<std::size_t>(pos)] == 0) ++pos;
  // The footer is only added when the walk reached declaredEnd itself, not a truncated end.
  if (pos == declaredEnd && header.HasFooter() && bytes.size() - pos >= kID3v2FooterSize &&
      std::memcmp(bytes.data() + pos, kFooterSignature, 3) == 0)
    pos += kID3v2FooterSize;
  return pos;
}
