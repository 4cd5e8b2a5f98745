/*
 * Reads the tags that WAVE files carry beside the audio: an ID3v2 tag in an "id3 " or "ID3 " chunk
 * and the texts of a LIST chunk of form "INFO". ReadWaveTags walks the RIFF chunks with the MMIO
 * reader over the byte source, restarting every search at the first chunk after the form type. It
 * hands the ID3v2 bytes to ReadID3v2 and the INFO body to ParseInfoList. Either part stays empty
 * when its chunk is missing or unusable.
 */
#include "metadata/wavtags.h"

#include <array>
#include <string_view>
#include <vector>

#include "platform/bytecursor.h"
#include "metadata/id3v2header.h"
#include "metadata/mmioadapter.h"
#include "platform/mmio.h"
#include "toolsapi/text.h"

namespace {

constexpr TFourCC kFourCCInfo = MakeFourCC('I', 'N', 'F', 'O');

// A zero-terminated (or chunk-long) 8-bit text.
std::string InfoText(std::span<const std::uint8_t> data) {
  // The text ends at the first zero byte, or at the chunk's end when there is none.
  std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
  raw = raw.substr(0, raw.find('\0'));
  return Trim(DecodeStored8Bit(raw));
}

// At most three leading digits count: "07/12" gives 7, "256" gives 0 because it does not fit a
// byte, and text without a leading digit gives 0.
std::uint8_t TrackNumber(const std::string& text) {
  unsigned n = 0;
  std::size_t i = 0;
  for (; i < text.size() && i < 3 && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + unsigned(text[i] - '0');
  return i > 0 && n <= 255 ? static_cast<std::uint8_t>(n) : 0;
}

TID3Tag ParseInfoList(std::span<const std::uint8_t> list) {
  TID3Tag tag;
  TByteCursor c(list);
  // Each sub-chunk is a 4-byte id, a little-endian size and a body padded to an even length. A
  // size larger than what is left ends the walk and keeps the fields parsed so far.
  while (c.Remaining() >= kChunkHeaderSize) {
    const auto id = c.Bytes(4);
    const std::uint32_t size = c.LE32();
    if (size > c.Remaining()) break;
    const std::string text = InfoText(c.Bytes(size));
    if (size & 1u) c.Skip(1);
    const std::string_view name(reinterpret_cast<const char*>(id.data()), id.size());
    if (name == "INAM") tag.Title = text;
    else if (name == "IART") tag.Artist = text;
    else if (name == "IPRD") tag.Album = text;
    else if (name == "ICRD") tag.Year = LeftChars(text, 4);  // a date, "2003-05-01" as often as "2003"
    else if (name == "ICMT") tag.Comment = text;
    else if (name == "IGNR") {
      // ParseGenreText also reports a remix flag, which the INFO list has no field for.
      bool remix = false;
      tag.Genre = ParseGenreText(text, remix);
    } else if (name == "ITRK") tag.Track = TrackNumber(text);
  }
  return tag;
}

}  // namespace

TWaveTags ReadWaveTags(TByteSource& source, const TID3v2ReadOptions& options) {
  TWaveTags tags;
  TMMIOByteSource adapter(source);
  TMMIOReader reader(adapter);
  TMMChunk riff;
  if (!reader.Descend(riff, nullptr, TMMIOFind::Riff, kFourCCWave)) return tags;
  // The position just after the form type. Each search seeks back here, so the order of the chunks
  // in the file does not matter.
  const std::uint64_t first = reader.Position();

  // The lowercase id is tried first. A chunk too short for an ID3v2 header, or one without its
  // signature, lets the other spelling be tried.
  for (const TFourCC id : {MakeFourCC('i', 'd', '3', ' '), MakeFourCC('I', 'D', '3', ' ')}) {
    reader.Seek(first);
    TMMChunk chunk;
    if (!reader.Descend(chunk, &riff, TMMIOFind::Chunk, id)) continue;
    std::array<std::uint8_t, kID3v2HeaderSize> head{};
    if (chunk.Available < head.size() || source.ReadAt(chunk.DataOffset, head) != head.size() ||
        !HasID3v2Signature(head))
      continue;
    tags.ID3v2 = ReadID3v2(source, chunk.DataOffset, options);
    break;
  }

  reader.Seek(first);
  TMMChunk list;
  // An INFO list larger than kMaxWaveInfoListSize is ignored. The form type at its start is
  // skipped, and a short read shrinks the buffer so only bytes actually read are parsed.
  if (reader.Descend(list, &riff, TMMIOFind::List, kFourCCInfo) && list.Available <= kMaxWaveInfoListSize &&
      list.Available >= kFormTypeSize) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(list.Available - kFormTypeSize));
    bytes.resize(source.ReadAt(list.DataOffset + kFormTypeSize, bytes));
    tags.Info = ParseInfoList(bytes);
  }
  return tags;
}
