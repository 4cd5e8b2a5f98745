#include "metadata/id3v2reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <optional>

#include "metadata/genres.h"
#include "metadata/id3v2comment.h"
#include "metadata/id3v2frame.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2ownframe.h"
#include "metadata/id3v2picture.h"
#include "metadata/id3v2report.h"
#include "metadata/tagreaderror.h"
#include "toolsapi/text.h"

namespace {

// The body of a tag: a range of the file, or its bytes after undoing the
// tag-wide unsynchronisation.
class TTagBody {
public:
  TTagBody(TByteSource& source, std::uint64_t start, std::uint64_t size) : source_(source), start_(start), size_(size) {}
  void UseBytes(std::vector<std::uint8_t> bytes) {
    bytes_ = std::move(bytes);
    inMemory_ = true;
    size_ = bytes_.size();
  }
  std::uint64_t Size() const { return size_; }
  // Up to `count` bytes at `offset`, fewer at the end.
  std::vector<std::uint8_t> Read(std::uint64_t offset, std::size_t count) {
    if (offset >= size_) return {};
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (inMemory_) return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(offset + count)};
    std::vector<std::uint8_t> out(count);
    out.resize(source_.ReadAt(start_ + offset, out));
    return out;
  }

private:
  TByteSource& source_;
  std::uint64_t start_;
  std::uint64_t size_;
  std::vector<std::uint8_t> bytes_;
  bool inMemory_ = false;
};

struct TTableEntry {
  std::string_view Format, FileType;
};
constexpr std::array<TTableEntry, 7> kFileTypes = {{
    {"MPEG 1/2 Layer I", "/1"},
    {"MPEG 1/2 Layer II", "/2"},
    {"MPEG 1/2 Layer III", "/3"},
    {"MPEG 2.5 Layer ???", "/2.5"},
    {"Advanced Audio Compression", "/AAC"},
    {"Vector Quantization (VQF)", "VQF"},
    {"Pulse Code Modulated (PCM)", "PCM"},
}};

// A whole decimal number (leading and trailing spaces allowed), or nullopt.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  const std::string t = Trim(text);
  if (t.empty() || t.size() > 18) return std::nullopt;
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
    v = v * 10 + (t[k] - '0');
  }
  return t[0] == '-' ? -v : v;
}

struct TFrameState {
  bool HaveComment = false, HaveYear = false, HavePrivate = false, HaveUrl = false;
  std::string CommentText, Private, UrlDescription, Url, RecordingYear, ReleaseYear;
};

constexpr std::string_view kPrivateOwner = "Melvox";

// The frames the reader interprets; others are only reported.
bool Interpreted(std::string_view id) {
  static constexpr std::array<std::string_view, 15> kIds = {"TIT2", "TPE1", "TALB", "TYER", "TDRC", "TDRL", "TLEN", "TRCK",
                                                            "TCON", "TFLT", "COMM", "PCNT", "PRIV", "WXXX", "XZUB"};
  return std::find(kIds.begin(), kIds.end(), id) != kIds.end();
}

void Interpret(const std::string& id, std::span<const std::uint8_t> body, TID3v2ReadResult& result,
               TFrameState& state, double callerAddTime) {
  TID3Tag& tag = result.Tag;
  if (id == "TIT2") tag.Title = TextFrameValue(body);
  else if (id == "TPE1") tag.Artist = TextFrameValue(body);
  else if (id == "TALB") tag.Album = TextFrameValue(body);
  else if (id == "TYER") {
    tag.Year = TextFrameValue(body);
    state.HaveYear = true;
  } else if (id == "TDRC") {
    state.RecordingYear = LeftChars(TextFrameValue(body), 4);
  } else if (id == "TDRL") {
    state.ReleaseYear = LeftChars(TextFrameValue(body), 4);
  } else if (id == "TLEN") {
    const auto ms = ParseNumber(TextFrameValue(body));
    tag.Length = ms && *ms > 0 ? static_cast<std::uint16_t>(std::min<std::int64_t>(*ms / 1000, 0xFFFF)) : 0;
  } else if (id == "TRCK") {
    const std::string text = TextFrameValue(body);
    const std::size_t slash = text.find('/');
    const auto track = ParseNumber(text.substr(0, slash));
    tag.Track = track && *track > 0 && *track <= 255 ? static_cast<std::uint8_t>(*track) : 0;
    if (slash != std::string::npos) result.TotalTracks = Trim(text.substr(slash + 1));
  } else if (id == "TCON") {
    bool remix = false;
    tag.Genre = ParseGenreText(TextFrameValue(body), remix);
    if (remix) tag.HasFlag8 = true;
  } else if (id == "TFLT") {
    tag.FormatText = FileTypeToFormatText(TextFrameValue(body));
  } else if (id == "COMM") {
    if (state.HaveComment || body.size() < 4) return;
    const std::uint8_t encoding = body[0];
    std::span<const std::uint8_t> text;
    const auto description = UntilTerminator(encoding, body.subspan(4), &text);
    // A comment with a description ("iTunNORM", ...) is a value of another program.
    if (!DecodeID3v2Text(encoding, description).empty()) return;
    state.CommentText = DecodeID3v2Text(encoding, UntilTerminator(encoding, text));
    state.HaveComment = true;
  } else if (id == "PCNT") {
    // The program's counter: least significant byte first.
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < body.size() && i < 4; ++i) count |= std::uint32_t{body[i]} << (8 * i);
    tag.PlayCount = count;
  } else if (id == "PRIV") {
    if (state.HavePrivate) return;
    const std::string_view raw(reinterpret_cast<const char*>(body.data()), body.size());
    if (raw.size() > kPrivateOwner.size() && raw.substr(0, kPrivateOwner.size()) == kPrivateOwner &&
        raw[kPrivateOwner.size()] == '\0') {
      state.Private = DecodeStored8Bit(raw.substr(kPrivateOwner.size() + 1));
    } else if (raw.find('\0') == std::string_view::npos) {
      state.Private = DecodeStored8Bit(raw);  // written without owner by older versions
    } else {
      return;  // another program's private data: only reported
    }
    state.HavePrivate = true;
  } else if (id == "WXXX") {
    if (state.HaveUrl || body.empty()) return;
    std::span<const std::uint8_t> rest;
    state.UrlDescription = DecodeID3v2Text(body[0], UntilTerminator(body[0], body.subspan(1), &rest));
    state.Url = DecodeID3v2Text(0, UntilTerminator(0, rest));
    state.HaveUrl = true;
  } else if (id == "XZUB") {
    TID3Tag own = tag;
    own.AddTime = callerAddTime == -1 ? CurrentDayCount() : callerAddTime;
    if (DecodeOwnFrame(body, own)) {
      tag = own;
      result.CompleteFormatBlock = true;
    }
  }
}

void Report(const TID3v2ReadOptions& options, const std::string& name, TTagValue value) {
  if (options.OnTagValue) options.OnTagValue(name, value);
}

// Offset of the first frame behind an extended header whose first four bytes
// are `size`; 0 when those bytes cannot be the size of one (a writer set the
// flag without writing the header), so that the frames are read from the start.
// ID3v2.2 PIC: a three-letter image format instead of the MIME type; rewritten
// as an APIC body. Shorter data stays as it is.
std::vector<std::uint8_t> PicToApic(const std::vector<std::uint8_t>& data) {
  if (data.size() < 4) return data;
  std::vector<std::uint8_t> apic = {data[0]};
  const std::string format = LowerCase(std::string(data.begin() + 1, data.begin() + 4));
  const std::string mime = "image/" + std::string(format == "jpg" ? "jpeg" : format);
  apic.insert(apic.end(), mime.begin(), mime.end());
  apic.push_back(0);
  apic.insert(apic.end(), data.begin() + 4, data.end());
  return apic;
}

// A picture frame is read whole only up to the picture limit and its fields.
constexpr std::uint32_t kMaxPictureFrame = kMaxPictureBytes + 64 * 1024;

std::uint64_t ExtendedHeaderEnd(std::span<const std::uint8_t> size, int version, std::uint64_t bodySize) {
  if (version == 3) {
    // ID3v2.3 counts the bytes behind the size field (6, or 10 with a CRC).
    const std::uint64_t n = LoadBE32(size.data());
    return n >= 6 && n + 4 <= bodySize ? 4 + n : 0;
  }
  // ID3v2.4 counts the whole header, 7-bit coded, at least size, flag count and one flag byte.
  if ((size[0] | size[1] | size[2] | size[3]) & 0x80) return 0;
  const std::uint32_t n = GetSyncsafe32(size.data());
  return n >= 6 && n <= bodySize ? n : 0;
}

}  // namespace

std::uint8_t ParseGenreText(std::string_view text, bool& remix) {
  remix = text.find("(RX)") != std::string_view::npos;
  std::string_view t = text;
  if (!t.empty() && t[0] == '(') t.remove_prefix(1);
  const std::size_t close = t.find(')');
  const auto number = ParseNumber(t.substr(0, close));
  if (number) return *number >= 0 && *number <= 255 ? static_cast<std::uint8_t>(*number) : kNoGenre;
  // ID3v2.4 and many taggers store the genre's name.
  std::string name = Trim(ReplaceAll(text, "(RX)", ""));
  for (const auto& g : ID3GenresByName())
    if (SameTextI(g.Name, name)) return g.Number;
  return kNoGenre;
}

std::string FileTypeToFormatText(std::string_view fileType) {
  for (const auto& e : kFileTypes)
    if (e.FileType == fileType) return std::string(e.Format);
  return std::string(fileType);
}

std::string FormatTextToFileType(std::string_view formatText) {
  for (const auto& e : kFileTypes)
    if (e.Format == formatText) return std::string(e.FileType);
  return std::string(formatText);
}

TID3v2ReadResult ReadID3v2(TByteSource& source, std::uint64_t position, const TID3v2ReadOptions& options) {
  std::array<std::uint8_t, kID3v2HeaderSize> headerBytes{};
  ReadExact(source, position, headerBytes);
  const TID3v2Header header = *ParseID3v2Header(headerBytes);
  TID3v2ReadResult result;
  ZeroID3Tag(true, result.Tag, 0);
  result.EndPos = position + header.TotalSize();
  result.MajorVersion = header.MajorVersion;
  const int version = header.MajorVersion;
  Report(options, "ID3v2-Version", "2." + std::to_string(version) + "." + std::to_string(header.Revision));
  Report(options, "ID3v2-Größe", std::int64_t{header.Size});
  // ID3v2.2 compression has no defined method: such a tag is skipped as a whole.
  if (version < 2 || version > 4 || (version == 2 && (header.Flags & kID3v2FlagExtended))) return result;

  const std::uint64_t bodyStart = position + kID3v2HeaderSize;
  const std::uint64_t left = source.Size() > bodyStart ? source.Size() - bodyStart : 0;
  TTagBody body(source, bodyStart, std::min<std::uint64_t>(header.Size, left));
  const bool tagUnsync = (header.Flags & kID3v2FlagUnsync) != 0;
  if (tagUnsync && version <= 3) {
    body.UseBytes(UndoUnsynchronisation(body.Read(0, static_cast<std::size_t>(body.Size()))));
    Report(options, "ID3v2-Unsynchronisation", "ja");
  }

  std::uint64_t pos = 0;
  if (version >= 3 && (header.Flags & kID3v2FlagExtended)) {
    const auto ext = body.Read(0, 4);
    if (ext.size() < 4) return result;
    pos = ExtendedHeaderEnd(ext, version, body.Size());
    if (pos == 0) Report(options, "ID3v2-Erweiterter-Header", "angekündigt, fehlt");
  }

  // True when a frame ending at `next` is followed by another frame, the padding
  // or the end of the tag.
  const auto leadsToFrame = [&](std::uint64_t next) {
    if (next > body.Size()) return false;
    const auto id = body.Read(next, 4);
    if (id.empty() || id[0] == 0) return true;
    return id.size() == 4 && IsValidFrameId(id);
  };
  bool plainSizes = false;

  TFrameState state;
  bool havePicture = false, frontCover = false;
  const std::size_t headerSize = FrameHeaderSize(version);
  while (pos + headerSize <= body.Size()) {
    const auto frameHeaderBytes = body.Read(pos, headerSize);
    auto frame = ParseFrameHeader(frameHeaderBytes, version);
    if (!frame) break;  // padding
    const std::uint64_t dataStart = pos + headerSize;
    if (version >= 4) {
      // Some writers (iTunes among them) store ID3v2.4 frame sizes as plain 32-bit
      // numbers. Once a 7-bit coded size misses the next frame and the plain one
      // hits it, the rest of the tag is read with plain sizes.
      const std::uint32_t plain = LoadBE32(frameHeaderBytes.data() + 4);
      if (!plainSizes && plain != frame->Size && !leadsToFrame(dataStart + frame->Size) &&
          leadsToFrame(dataStart + plain)) {
        plainSizes = true;
        Report(options, "ID3v2-Rahmengrößen", "ohne 7-Bit-Kodierung");
      }
      if (plainSizes) frame->Size = plain;
    }
    if (frame->Size > body.Size() - dataStart) break;  // a frame past the tag's end ends the walk
    const std::string& id = frame->Id.empty() ? frame->RawId : frame->Id;
    if (options.Picture != nullptr && frame->Id == "APIC" && !frontCover && frame->Size <= kMaxPictureFrame) {
      std::vector<std::uint8_t> data = body.Read(dataStart, frame->Size);
      if (PlainFrameData(*frame, version, tagUnsync, data)) {
        if (version == 2) data = PicToApic(data);
        if (auto picture = ParseApicFrame(data); picture && (!havePicture || picture->PictureType == kPictureFrontCover)) {
          frontCover = picture->PictureType == kPictureFrontCover;
          havePicture = true;
          *options.Picture = std::move(*picture);
        }
      }
    }
    const bool interpret = !frame->Id.empty() && Interpreted(frame->Id);
    if (interpret || options.OnTagValue) {
      std::vector<std::uint8_t> data =
          body.Read(dataStart, interpret ? frame->Size : std::min<std::size_t>(frame->Size, kReportPeekSize));
      const bool plain = PlainFrameData(*frame, version, tagUnsync, data);
      if (plain && version == 2 && frame->Id == "APIC") data = PicToApic(data);
      if (plain && interpret) Interpret(frame->Id, data, result, state, options.AddTime);
      if (options.OnTagValue)
        Report(options, FrameReportName(id),
               plain ? FrameReportValue(id, data, frame->Size)
                     : std::to_string(frame->Size) + " Byte (komprimiert oder verschlüsselt)");
    }
    pos = dataStart + frame->Size;
  }

  // ID3v2.4 keeps the year in the recording time (eyeD3 -Y writes the release time).
  if (!state.HaveYear) result.Tag.Year = !state.RecordingYear.empty() ? state.RecordingYear : state.ReleaseYear;
  result.Tag.Comment = JoinComment(state.CommentText, state.HavePrivate ? &state.Private : nullptr,
                                   state.HaveUrl ? &state.UrlDescription : nullptr,
                                   state.HaveUrl ? &state.Url : nullptr);
  result.Usable = !result.Tag.Title.empty() && !result.Tag.Artist.empty();
  return result;
}
