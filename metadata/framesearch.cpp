#include "metadata/framesearch.h"

#include <algorithm>

#include "metadata/id3v2header.h"
#include "metadata/mpegheader.h"

namespace {

// Whole blocks of the window that starts at `start`.
std::uint64_t WindowEnd(std::uint64_t start, std::uint64_t size) {
  const std::uint64_t available = size > start ? size - start : 0;
  return start + std::min(available, kFrameSearchWindow) / kFrameSearchBlock * kFrameSearchBlock;
}

}  // namespace

TFrameSearchResult SearchFirstFrame(TCachedSource& source, TID3Tag& tag, bool stopAtFormatBlock,
                                    const TID3v2ReadOptions& tagOptions) {
  const std::uint64_t size = source.Size();
  TFrameSearchResult result;
  std::uint64_t scanPos = 0;
  std::uint64_t windowEnd = WindowEnd(0, size);

  // Reads the tag at `position`; false when the search ends with it.
  auto readTag = [&](std::uint64_t position) {
    result.ID3v2 = ReadID3v2(source, position, tagOptions);
    result.TagFound = true;
    scanPos = result.ID3v2.EndPos;
    windowEnd = WindowEnd(scanPos, size);
    return !(stopAtFormatBlock && result.ID3v2.CompleteFormatBlock);
  };

  // A leading tag comes first: its frames (UTF-16 text begins with FF FE) must not
  // be taken for a sync pattern.
  if (HasID3v2Signature(source.View(0, 3)) && !readTag(0)) return result;

  while (scanPos + 1 < windowEnd) {
    const auto view = source.ViewSome(scanPos, 3, static_cast<std::size_t>(windowEnd - scanPos));
    const std::size_t n = view.size();
    const bool last = scanPos + n >= windowEnd;
    if (n < 2 || (!last && n < 3)) break;
    // Positions whose pattern lies wholly in this view; the next view overlaps by two.
    const std::size_t limit = last ? n - 1 : n - 2;
    bool rescan = false;
    for (std::size_t i = 0; i < limit; ++i) {
      if (view[i] == 'I' && !result.TagFound && i + 2 < n && view[i + 1] == 'D' && view[i + 2] == '3') {
        if (!readTag(scanPos + i)) return result;
        rescan = true;
        break;
      }
      if (IsMpegSync(view[i], view[i + 1])) {
        result.FrameFound = true;
        result.FramePos = scanPos + i;
        DecodeMpegHeader(source, result.FramePos, tag, size);
        return result;
      }
    }
    if (!rescan) scanPos += limit;
  }
  return result;
}
