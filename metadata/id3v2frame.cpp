/*
 * Handles the pieces of ID3v2 frames: identifier checks, the mapping of ID3v2.2 names, frame
 * headers in the 6-byte and 10-byte layouts, removal of per-frame transforms, and text in the four
 * encodings. A reader parses a header with ParseFrameHeader and strips the frame's bytes with
 * PlainFrameData. It then cuts text with UntilTerminator and decodes it with DecodeID3v2Text or
 * TextFrameValue. On writing, ChooseTextEncoding picks 0 or 1, and AppendEncodedText emits the
 * text in that encoding. No function keeps state between calls.
 */
#include "metadata/id3v2frame.h"

#include <algorithm>
#include <array>

#include "metadata/id3v2header.h"
#include "toolsapi/text.h"

namespace {

struct TIdPair {
  std::string_view V22, V23;
};

// ID3v2.2 frame names and their ID3v2.3 counterparts (ID3v2.3 informal standard, appendix).
constexpr std::array<TIdPair, 62> kID3v22Map = {{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
    {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
    {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
    {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"},
    {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"},
}};

}  // namespace

// Empty input is refused because all_of is true on an empty range.
bool IsValidFrameId(std::span<const std::uint8_t> id) {
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(), [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A linear search over the 62 pairs. An unknown name yields an empty view, so ParseFrameHeader
// stores an empty Id while RawId keeps the stored letters.
std::string_view MapID3v22FrameId(std::string_view id) {
  for (const auto& pair : kID3v22Map)
    if (pair.V22 == id) return pair.V23;
  return {};
}

std::optional<TID3v2FrameHeader> ParseFrameHeader(std::span<const std::uint8_t> bytes, int majorVersion) {
  const std::size_t headerSize = FrameHeaderSize(majorVersion);
  // This check also makes every fixed index below valid.
  if (bytes.size() < headerSize) return std::nullopt;
  const std::size_t idSize = majorVersion == 2 ? 3 : 4;
  // A zero byte or any other character outside A-Z and 0-9 gives nullopt, which ends the caller's
  // frame walk.
  if (!IsValidFrameId(bytes.first(idSize))) return std::nullopt;
  TID3v2FrameHeader header;
  header.RawId.assign(reinterpret_cast<const char*>(bytes.data()), idSize);
  if (majorVersion == 2) {
    header.Id = std::string(MapID3v22FrameId(header.RawId));
    // ID3v2.2 has a 24-bit big-endian size and no flag bytes, so both flag fields stay 0; for
    // example, 00 01 02 gives 258.
    header.Size = (std::uint32_t{bytes[3]} << 16) | (std::uint32_t{bytes[4]} << 8) | bytes[5];
  } else {
    header.Id = header.RawId;
    // The same bytes 00 00 01 00 read as 128 in ID3v2.4 (7 bits per byte) but as 256 in ID3v2.3.
    header.Size = majorVersion >= 4 ? GetSyncsafe32(bytes.data() + 4) : LoadBE32(bytes.data() + 4);
    header.StatusFlags = bytes[8];
    header.FormatFlags = bytes[9];
  }
  return header;
}

bool PlainFrameData(const TID3v2FrameHeader& header, int majorVersion, bool tagUnsync,
                    std::vector<std::uint8_t>& data) {
  // Returns false without touching data when fewer than n bytes are left, so a truncated frame is
  // refused instead of erased.
  auto dropFront = [&](std::size_t n) {
    if (n > data.size()) return false;
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    return true;
  };
  const std::uint8_t f = header.FormatFlags;
  if (majorVersion == 3) {
    // Compressed or encrypted v3 data is refused; only the grouping byte is removed.
    if (f & (kV23FrameCompressed | kV23FrameEncrypted)) return false;
    if ((f & kV23FrameGrouped) && !dropFront(1)) return false;
    return true;
  }
  if (majorVersion >= 4) {
    if (f & (kV24FrameCompressed | kV24FrameEncrypted)) return false;
    if ((f & kV24FrameGrouped) && !dropFront(1)) return false;
    // The grouping byte and then the data length indicator are dropped before unsynchronisation is
    // undone, in the order they stand in front of the data.
    if ((f & kV24FrameDataLength) && !dropFront(4)) return false;
    // The header flag means every frame is unsynchronised, flagged or not.
    if ((f & kV24FrameUnsync) || tagUnsync) data = UndoUnsynchronisation(data);
  }
  // ID3v2.2 data reaches this point unchanged.
  return true;
}

// Without a terminator the whole span is the text and `rest` is empty. Encodings 1 and 2 look for
// zero pairs only at even offsets: in 41 00 00 01 the zeros at offsets 1 and 2 belong to two
// different units, so they are no terminator.
std::span<const std::uint8_t> UntilTerminator(std::uint8_t encoding, std::span<const std::uint8_t> bytes,
                                              std::span<const std::uint8_t>* rest) {
  std::size_t end = bytes.size(), next = bytes.size();
  if (encoding == 1 || encoding == 2) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      if (bytes[i] == 0 && bytes[i + 1] == 0) {
        end = i;
        next = i + 2;
        break;
      }
  } else {
    const auto it = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    if (it != bytes.end()) {
      end = static_cast<std::size_t>(it - bytes.begin());
      next = end + 1;
    }
  }
  // `rest` is written only when the caller passed a pointer.
  if (rest) *rest = bytes.subspan(next);
  return bytes.first(end);
}

std::string DecodeID3v2Text(std::uint8_t encoding, std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (encoding) {
    case 1: return Utf16WithBomToUtf8(bytes, TUtf16Order::LittleEndian);
    case 2: return Utf16ToUtf8(bytes, TUtf16Order::BigEndian);
    // Encoding 3 bytes that are not valid UTF-8 fall back to the 8-bit decoding; encoding values
    // above 3 are read as stored 8-bit text.
    case 3: return IsValidUtf8(raw) ? std::string(raw) : DecodeStored8Bit(raw);
    default: return DecodeStored8Bit(raw);
  }
}

// An empty body gives an empty string; only the text before the first terminator counts, and any
// later strings are ignored.
std::string TextFrameValue(std::span<const std::uint8_t> body) {
  if (body.empty()) return {};
  const std::uint8_t encoding = body[0];
  return DecodeID3v2Text(encoding, UntilTerminator(encoding, body.subspan(1)));
}

std::uint8_t ChooseTextEncoding(std::string_view utf8) {
  // Text that ISO-8859-1 cannot hold always goes out as encoding 1.
  if (!IsLatin1Representable(utf8)) return 1;
  // Stored 8-bit text that is valid UTF-8 reads as UTF-8 ("Ã©" would come back
  // as "é"); such a text goes out as UTF-16 so that it reads back unchanged.
  const std::string latin1 = Utf8ToCodePage(utf8, TLegacyCodePage::iso8859_1, '?');
  // Pure ASCII stays at encoding 0, since it reads back the same whether taken as UTF-8 or not.
  return !IsAscii(latin1) && IsValidUtf8(latin1) ? 1 : 0;
}

void AppendEncodedText(std::vector<std::uint8_t>& out, std::uint8_t encoding, std::string_view utf8,
                       bool terminate) {
  // Encoding 0 replaces unmappable characters with '?' and ends with one zero byte; any other
  // value writes little-endian UTF-16 and a two-byte terminator.
  if (encoding == 0) {
    const std::string latin1 = Utf8ToCodePage(utf8, TLegacyCodePage::iso8859_1, '?');
    out.insert(out.end(), latin1.begin(), latin1.end());
    if (terminate) out.push_back(0);
  } else {
    const auto utf16 = Utf8ToUtf16(utf8, TUtf16Order::LittleEndian, true);
    out.insert(out.end(), utf16.begin(), utf16.end());
    if (terminate) out.insert(out.end(), {0, 0});
  }
}
