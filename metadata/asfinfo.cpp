/*
 * Reads the header object at the start of an ASF (WMA) source into a TASFInfo and maps the result
 * onto the song record. ReadASFInfo checks the header object's identifier, then walks the child
 * objects by their declared sizes. It reads the body of each known type into a buffer and hands a
 * TByteCursor over it to ParseObject, which dispatches to one parser per object type. The parsers
 * fill fields of the shared TASFInfo and send values by name through TReporter, which does nothing
 * when no callback was given. ASFAudioBitrate and ASFInfoToID3Tag then work on the filled
 * TASFInfo.
 */
#include "metadata/asfinfo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

#include "metadata/asfguids.h"
#include "metadata/channelmode.h"
#include "platform/bytecursor.h"
#include "metadata/filehandle.h"
#include "toolsapi/daycount.h"
#include "toolsapi/text.h"

// Splits the FILETIME into whole seconds, shifted to the Unix epoch, and the remaining fraction of
// a second; e.g. 116444736005000000 gives 11644473600 s and remainder 5000000, so seconds 0 and
// fraction 0.5: the Unix epoch plus half a second.
double ASFFileTimeToDateTime(std::uint64_t fileTime) {
  constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600;
  const std::int64_t seconds = static_cast<std::int64_t>(fileTime / 10000000) - kUnixEpochInFileTimeSeconds;
  return DayCountOfUnixTime(seconds, static_cast<double>(fileTime % 10000000) / 1e7);
}

namespace {

// Value types of Extended Content Description descriptors.
enum TASFValueType : std::uint16_t { vtString = 0, vtBinary = 1, vtBool = 2, vtDword = 3, vtQword = 4, vtWord = 5 };

// Holds only a reference to the callback, so it must not outlive the TOnTagValue it was built
// from; ReadASFInfo keeps it for the length of the call. Flag reports booleans as the texts "true"
// and "false", and operator bool lets a parser skip formatting work when nobody listens.
class TReporter {
public:
  explicit TReporter(const TOnTagValue& callback) : callback_(callback) {}
  void Number(const std::string& name, std::int64_t value) const {
    if (callback_) callback_(name, TTagValue{value});
  }
  void Text(const std::string& name, std::string value) const {
    if (callback_) callback_(name, TTagValue{std::move(value)});
  }
  void Flag(const std::string& name, bool value) const { Text(name, value ? "true" : "false"); }
  explicit operator bool() const { return static_cast<bool>(callback_); }

private:
  const TOnTagValue& callback_;
};

// When fewer than 16 bytes come back, the result keeps its value-initialised bytes instead of a
// partial copy; most callers check Overrun before using it.
TASFGuid Guid(TByteCursor& c) {
  TASFGuid g{};
  const auto bytes = c.Bytes(g.size());
  if (bytes.size() == g.size()) std::copy(bytes.begin(), bytes.end(), g.begin());
  return g;
}
// byteCount counts bytes, not UTF-16 units; ParseCodecList doubles its character counts before
// calling, while the other callers pass the byte lengths stored in the file.
std::string Utf16Text(TByteCursor& c, std::size_t byteCount) {
  return Utf16ToUtf8(c.Bytes(byteCount), TUtf16Order::LittleEndian);
}
// snprintf truncates rather than overruns the 64-byte buffer, which easily holds labels such as
// "Codec #12 Description".
std::string Numbered(const char* format, std::size_t n) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(n));
  return text;
}

// Reads the fixed fields in file order; of the flags word only bit 0 (broadcast) and bit 1
// (seekable) are used. CreationTime is derived before the reporter check, so info is complete even
// without a callback.
void ParseFileProperties(TByteCursor& c, TASFInfo& info, const TReporter& report) {
  info.FileID = Guid(c);
  info.FileSize = c.LE64();
  info.CreationFileTime = c.LE64();
  info.DataPacketsCount = c.LE64();
  info.PlayDuration = c.LE64();
  info.SendDuration = c.LE64();
  info.Preroll = c.LE64();
  const std::uint32_t flags = c.LE32();
  info.Broadcast = (flags & 1u) != 0;
  info.Seekable = (flags & 2u) != 0;
  info.MinPacketSize = c.LE32();
  info.MaxPacketSize = c.LE32();
  info.MaxBitrate = c.LE32();
  info.CreationTime = ASFFileTimeToDateTime(info.CreationFileTime);
  if (!report) return;
  report.Text("FileID", ASFGuidToStr(info.FileID));
  report.Number("FileSize", static_cast<std::int64_t>(info.FileSize));
  char date[64];
  // The reported time is formatted apart from CreationTime: the FILETIME is cut to whole seconds
  // since the Unix epoch (116444736000000000 gives t = 0) and shown in local time; if localtime_r
  // or strftime fails, no CreationTime value is reported.
  const std::time_t t = static_cast<std::time_t>(static_cast<std::int64_t>(info.CreationFileTime / 10000000) -
                                                 11644473600);
  std::tm local{};
  if (localtime_r(&t, &local) != nullptr && std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &local) > 0)
    report.Text("CreationTime", date);
  report.Number("DataPacketsCount", static_cast<std::int64_t>(info.DataPacketsCount));
  report.Number("PlayDuration", static_cast<std::int64_t>(info.PlayDuration));
  report.Number("SendDuration", static_cast<std::int64_t>(info.SendDuration));
  report.Number("Preroll", static_cast<std::int64_t>(info.Preroll));
  report.Flag("Broadcast", info.Broadcast);
  report.Flag("Seekable", info.Seekable);
  report.Number("MinPacketSize", info.MinPacketSize);
  report.Number("MaxPacketSize", info.MaxPacketSize);
  report.Number("Bitrate", info.MaxBitrate);
}

// Error-correction data of type Audio Spread: span, virtual packet and chunk
// lengths, silence data.
void ParseAudioSpread(TByteCursor& c, const TReporter& report) {
  // Seven bytes (1 + 2 + 2 + 2); nothing is reported unless all of them were present.
  const std::uint8_t span = c.U8();
  const std::uint16_t packetLength = c.LE16();
  const std::uint16_t chunkLength = c.LE16();
  const std::uint16_t silenceLength = c.LE16();
  if (c.Overrun()) return;
  report.Number("ErrorCorrection Span", span);
  report.Number("ErrorCorrection Virtual Packet Length", packetLength);
  report.Number("ErrorCorrection Virtual Chunk Length", chunkLength);
  report.Number("ErrorCorrection Silence Length", silenceLength);
}

// Fixed part: two identifiers, time offset, both lengths, a flags word whose low 7 bits are the
// stream number and whose top bit marks encryption, then 4 reserved bytes; the variable parts
// follow.
void ParseStreamProperties(TByteCursor& c, TASFInfo& info, const TReporter& report) {
  TASFAudioStream s;
  s.StreamType = Guid(c);
  s.ErrorCorrectionType = Guid(c);
  s.TimeOffset = c.LE64();
  s.TypeSpecificLength = c.LE32();
  s.ErrorCorrectionLength = c.LE32();
  const std::uint16_t flags = c.LE16();
  s.StreamNumber = flags & 0x7Fu;
  s.Encrypted = (flags & 0x8000u) != 0;
  c.Skip(4);  // reserved
  if (c.Overrun()) return;
  report.Text("StreamType", ASFGuidName(s.StreamType));
  report.Text("ErrorCorrectionType", ASFGuidName(s.ErrorCorrectionType));
  report.Number("TimeOffset", static_cast<std::int64_t>(s.TimeOffset));
  report.Number("TypeSpecLen", s.TypeSpecificLength);
  report.Number("ErrorCorrectionLength", s.ErrorCorrectionLength);
  report.Flag("Encrypted", s.Encrypted);

  // Both parts are taken from c in their file order, type-specific data first, each into its own
  // cursor, so the parser of one part reads only within that part's span.
  TByteCursor typeSpecific(c.Bytes(s.TypeSpecificLength));
  TByteCursor errorCorrection(c.Bytes(s.ErrorCorrectionLength));
  // Error-correction data is parsed for any stream type, but the audio format is read and the
  // stream stored only for audio media streams.
  if (s.ErrorCorrectionType == kASFAudioSpread) ParseAudioSpread(errorCorrection, report);
  if (s.StreamType != kASFAudioMedia) return;
  // WAVEFORMATEX
  s.FormatTag = typeSpecific.LE16();
  s.Channels = typeSpecific.LE16();
  s.SamplesPerSec = typeSpecific.LE32();
  s.AvgBytesPerSec = typeSpecific.LE32();
  s.BlockAlign = typeSpecific.LE16();
  s.BitsPerSample = typeSpecific.LE16();
  report.Number("FormatTag", s.FormatTag);
  report.Number("Channels", s.Channels);
  report.Number("SamplesPerSec", s.SamplesPerSec);
  report.Number("AvgBytesPerSec", s.AvgBytesPerSec);
  report.Number("BlockAlign", s.BlockAlign);
  report.Number("BitsPerSample", s.BitsPerSample);
  // Streams beyond kMaxASFAudioStreams are still reported but not kept.
  if (info.AudioStreams.size() < kMaxASFAudioStreams) info.AudioStreams.push_back(s);
}

void ParseCodecList(TByteCursor& c, TASFInfo& info, const TReporter& report) {
  c.Skip(16);  // reserved
  const std::uint32_t count = c.LE32();
  // Each entry takes at least 8 bytes, so the loop ends with the object's bytes.
  for (std::uint32_t i = 0; i < count && !c.Overrun() && c.Remaining() > 0; ++i) {
    const std::uint16_t type = c.LE16();
    // Name and description lengths count UTF-16 characters, hence the doubling: a length of 5
    // reads 10 bytes.
    const std::string name = Utf16Text(c, std::size_t{c.LE16()} * 2);
    const std::string description = Utf16Text(c, std::size_t{c.LE16()} * 2);
    const std::uint16_t infoLength = c.LE16();
    c.Skip(infoLength);
    // An entry cut short is dropped whole, so neither info nor the report gets partial fields;
    // each complete entry overwrites CodecName, leaving the last one.
    if (c.Overrun()) break;
    info.CodecName = name;
    info.CodecDescription = description;
    report.Number(Numbered("Codec #%d Type", i + 1), type);
    report.Text(Numbered("Codec #%d Name", i + 1), name);
    report.Text(Numbered("Codec #%d Description", i + 1), description);
    report.Number(Numbered("Codec #%d Information", i + 1), infoLength);
  }
}

// Only the two counts are reported; the command entries that follow are not read.
void ParseScriptCommand(TByteCursor& c, const TReporter& report) {
  c.Skip(16);  // reserved
  const std::uint16_t commands = c.LE16();
  const std::uint16_t types = c.LE16();
  if (c.Overrun()) return;
  report.Number("Script Commands", commands);
  report.Number("Script Command Types", types);
}

// The name length is taken as a byte count and passed straight to Utf16Text.
void ParseMarker(TByteCursor& c, const TReporter& report) {
  c.Skip(16);  // reserved
  const std::uint32_t markers = c.LE32();
  c.Skip(2);  // reserved
  const std::uint16_t nameLength = c.LE16();
  const std::string name = Utf16Text(c, nameLength);
  if (c.Overrun()) return;
  report.Number("Markers", markers);
  report.Text("MarkerName", name);
}

void ParseBitrateMutualExclusion(TByteCursor& c, const TReporter& report) {
  const TASFGuid type = Guid(c);
  if (!c.Overrun()) report.Text("ExclusionType", ASFGuidName(type));
}

// The data length is reported before the data is read; the data itself is parsed only for the
// Audio Spread type.
void ParseErrorCorrection(TByteCursor& c, const TReporter& report) {
  const TASFGuid type = Guid(c);
  const std::uint32_t length = c.LE32();
  if (c.Overrun()) return;
  report.Number("ErrorCorrection Data", length);
  TByteCursor data(c.Bytes(length));
  if (type == kASFAudioSpread) ParseAudioSpread(data, report);
}

// Five 16-bit byte lengths come first, then the five strings in the same order. The loop stops at
// the first string that overruns: earlier ones are kept and reported, later ones stay as the reset
// left them.
void ParseContentDescription(TByteCursor& c, TASFInfo& info, const TReporter& report) {
  std::array<std::uint16_t, 5> lengths{};
  for (auto& length : lengths) length = c.LE16();
  std::array<std::string*, 5> fields = {&info.Title, &info.Author, &info.Copyright, &info.Description, &info.Rating};
  static constexpr std::array<const char*, 5> kNames = {"Title", "Author", "Copyright", "Description", "Rating"};
  for (std::size_t i = 0; i < fields.size() && !c.Overrun(); ++i) {
    std::string text = Utf16Text(c, lengths[i]);
    if (c.Overrun()) break;
    report.Text(kNames[i], text);
    *fields[i] = std::move(text);
  }
}

// A number from a numeric descriptor or from the leading digits of a text one.
std::optional<std::uint64_t> DescriptorNumber(std::uint16_t type, std::span<const std::uint8_t> value,
                                              const std::string& text) {
  TByteCursor c(value);
  switch (type) {
    case vtBool:
    // A Bool value is read as 32 bits like a DWORD; a value shorter than its type's width yields
    // no number.
    case vtDword: return value.size() >= 4 ? std::optional<std::uint64_t>(c.LE32()) : std::nullopt;
    case vtQword: return value.size() >= 8 ? std::optional<std::uint64_t>(c.LE64()) : std::nullopt;
    case vtWord: return value.size() >= 2 ? std::optional<std::uint64_t>(c.LE16()) : std::nullopt;
    case vtString: {
      const std::string trimmed = Trim(text);
      std::uint64_t n = 0;
      std::size_t i = 0;
      // Takes the leading digits after trimming and stops at the first non-digit, so "12/15"
      // yields 12 and "abc" yields none. Stopping once n exceeds 0xFFFFFFFF keeps n*10+9 far
      // inside 64 bits; callers check the 32-bit range themselves.
      for (; i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9' && n <= 0xFFFFFFFFu; ++i)
        n = n * 10 + static_cast<std::uint64_t>(trimmed[i] - '0');
      return i > 0 ? std::optional<std::uint64_t>(n) : std::nullopt;
    }
    default: return std::nullopt;
  }
}

void ParseExtendedContentDescription(TByteCursor& c, TASFInfo& info, const TReporter& report) {
  // Each descriptor is a name length, the name, a value type, a value length and the value. A
  // descriptor cut short ends the loop and is dropped.
  const std::uint16_t count = c.LE16();
  if (c.Overrun()) return;
  report.Number("Extended Content Description", count);
  std::optional<std::uint64_t> trackNumber, zeroBasedTrack;
  for (std::uint16_t i = 0; i < count && !c.Overrun(); ++i) {
    // The length argument is read from c before Utf16Text runs, so the call reads the length and
    // then the name.
    const std::string name = Utf16Text(c, c.LE16());
    const std::uint16_t type = c.LE16();
    const auto value = c.Bytes(c.LE16());
    if (c.Overrun()) break;
    // Only string values are decoded as text; DescriptorNumber gets the raw bytes for numeric
    // types and this text for strings.
    const std::string text = type == vtString ? Utf16ToUtf8(value, TUtf16Order::LittleEndian) : std::string();
    const std::optional<std::uint64_t> number = DescriptorNumber(type, value, text);
    switch (type) {
      case vtString: report.Text(name, text); break;
      case vtBool: report.Flag(name, number.value_or(0) != 0); break;
      case vtDword:
      case vtQword:
      case vtWord: report.Number(name, static_cast<std::int64_t>(number.value_or(0))); break;
      // Binary and unknown types are reported only by their size.
      default: report.Text(name, std::to_string(value.size()) + " Byte binäre Daten"); break;
    }
    // shown is the text for strings, the decimal number for numeric types, else empty; a WM/Year
    // stored as DWORD 1999 becomes "1999". A later descriptor of the same name overwrites an
    // earlier one.
    const std::string shown = type == vtString ? text : number ? std::to_string(*number) : std::string();
    if (SameTextI(name, "WM/AlbumTitle")) info.Album = shown;
    else if (SameTextI(name, "WM/Genre")) info.Genre = shown;
    else if (SameTextI(name, "WM/Year")) info.Year = shown;
    else if (SameTextI(name, "WM/TrackNumber")) trackNumber = number;
    else if (SameTextI(name, "WM/Track")) zeroBasedTrack = number;
  }
  // WM/TrackNumber wins whenever it is present and fits 32 bits. WM/Track counts from zero, so 4
  // becomes track 5, and the strict bound keeps the +1 from wrapping to 0.
  if (trackNumber && *trackNumber <= 0xFFFFFFFFu) info.Track = static_cast<std::uint32_t>(*trackNumber);
  else if (zeroBasedTrack && *zeroBasedTrack < 0xFFFFFFFFu) info.Track = static_cast<std::uint32_t>(*zeroBasedTrack + 1);
}

void ParseStreamBitrateProperties(TByteCursor& c, TASFInfo& info, const TReporter& report) {
  // Each record is a 16-bit flags word, whose low 7 bits give the stream number, and a 32-bit
  // average bitrate; a record cut short is dropped.
  const std::uint16_t count = c.LE16();
  for (std::uint16_t i = 0; i < count && !c.Overrun(); ++i) {
    TASFBitrateRecord record;
    record.StreamNumber = c.LE16() & 0x7Fu;
    record.AverageBitrate = c.LE32();
    if (c.Overrun()) break;
    info.BitrateRecords.push_back(record);
    report.Number(Numbered("Bitrate Record #%d Stream-ID", i + 1u), record.StreamNumber);
    report.Number(Numbered("Bitrate Record #%d Bits/Sec", i + 1u), record.AverageBitrate);
  }
}

// Unknown identifiers do nothing here; the list must stay in step with IsParsed, which decides
// whether a body is read at all.
void ParseObject(const TASFGuid& id, TByteCursor& c, TASFInfo& info, const TReporter& report) {
  if (id == kASFFileProperties) ParseFileProperties(c, info, report);
  else if (id == kASFStreamProperties) ParseStreamProperties(c, info, report);
  else if (id == kASFCodecList) ParseCodecList(c, info, report);
  else if (id == kASFScriptCommand) ParseScriptCommand(c, report);
  else if (id == kASFMarker) ParseMarker(c, report);
  else if (id == kASFBitrateMutualExclusion) ParseBitrateMutualExclusion(c, report);
  else if (id == kASFErrorCorrection) ParseErrorCorrection(c, report);
  else if (id == kASFContentDescription) ParseContentDescription(c, info, report);
  else if (id == kASFExtendedContentDescription) ParseExtendedContentDescription(c, info, report);
  else if (id == kASFStreamBitrateProperties) ParseStreamBitrateProperties(c, info, report);
  // Header Extension and Padding carry nothing that is shown.
}

// A type handled in ParseObject but missing here would never have its body read.
bool IsParsed(const TASFGuid& id) {
  return id == kASFFileProperties || id == kASFStreamProperties || id == kASFCodecList || id == kASFScriptCommand ||
         id == kASFMarker || id == kASFBitrateMutualExclusion || id == kASFErrorCorrection ||
         id == kASFContentDescription || id == kASFExtendedContentDescription || id == kASFStreamBitrateProperties;
}

}  // namespace

void ReadASFInfo(TByteSource& source, TASFInfo& info, const TOnTagValue& onTagValue) {
  // Resetting first keeps values from an earlier file out of this result.
  info = TASFInfo{};
  const TReporter report(onTagValue);
  std::array<std::uint8_t, kASFHeaderObjectSize> head{};
  if (source.ReadAt(0, head) != head.size() || !std::equal(kASFHeaderObject.begin(), kASFHeaderObject.end(), head.begin()))
    throw EASFError(TASFFailure::NotASF, "Keine WMA Datei");
  TByteCursor h(head);
  h.Skip(16);
  info.HeaderSize = h.LE64();
  info.HeaderCount = h.LE32();
  report.Text("HeaderID", ASFGuidToStr(kASFHeaderObject));
  report.Number("HeaderSize", static_cast<std::int64_t>(info.HeaderSize));
  report.Number("HeaderCount", info.HeaderCount);

  // Clamping to the source size keeps a header size larger than the file from steering the walk
  // past the file's end. The pos <= end test guards the unsigned end - pos from wrapping.
  const std::uint64_t end = std::min(info.HeaderSize, source.Size());
  std::uint64_t pos = kASFHeaderObjectSize;
  std::vector<std::uint8_t> body;
  // Every object takes at least an object header, so the walk ends with the header's bytes.
  for (std::uint32_t i = 0; i < info.HeaderCount && pos <= end && end - pos >= kASFObjectHeaderSize; ++i) {
    std::array<std::uint8_t, kASFObjectHeaderSize> objectHead{};
    ReadExact(source, pos, objectHead);
    TByteCursor oh(objectHead);
    const TASFGuid id = Guid(oh);
    const std::uint64_t size = oh.LE64();
    // A size below an object header would not move pos past that header, and one above end - pos
    // reaches outside the header; either ends the walk and keeps what was read. E.g. end 5000, pos
    // 30, size 6000: 6000 > 4970, so the walk stops.
    if (size < kASFObjectHeaderSize || size > end - pos) break;
    const std::uint64_t bodySize = size - kASFObjectHeaderSize;
    // Bodies over kMaxASFObjectSize are skipped, but pos still moves on by size, so later objects
    // are still read; body is reused across objects.
    if (IsParsed(id) && bodySize <= kMaxASFObjectSize) {
      body.resize(static_cast<std::size_t>(bodySize));
      ReadExact(source, pos + kASFObjectHeaderSize, body);
      TByteCursor c(body);
      ParseObject(id, c, info, report);
    }
    pos += size;
  }
}

void ReadASFInfo(const std::string& fileName, TASFInfo& info, const TOnTagValue& onTagValue) {
  TFileHandle file;
  if (!file.Open(fileName, TFileHandle::TMode::ReadOnly))
    throw EASFError(TASFFailure::ReadFailed, "WMA-Datei kann nicht gelesen werden: " + fileName);
  const std::int64_t size = file.Size();
  // A negative size from Size() is passed on as 0 rather than converted to a huge unsigned value.
  TFileSource source(file, size < 0 ? 0 : static_cast<std::uint64_t>(size));
  ReadASFInfo(source, info, onTagValue);
}

std::uint32_t ASFAudioBitrate(const TASFInfo& info) {
  // The file's maximum covers every stream and the packet overhead; the audio
  // stream's own average is what its format record or its bitrate record says.
  if (!info.AudioStreams.empty()) {
    const TASFAudioStream& audio = info.AudioStreams.front();
    // The bound 0xFFFFFFFF / 8 keeps the ×8 inside 32 bits; e.g. 16000 bytes/s gives 128000 bit/s.
    // Otherwise the bitrate record with the same stream number is used, and last the file's
    // maximum.
    if (audio.AvgBytesPerSec != 0 && audio.AvgBytesPerSec <= 0xFFFFFFFFu / 8) return audio.AvgBytesPerSec * 8;
    for (const TASFBitrateRecord& record : info.BitrateRecords)
      if (record.StreamNumber == audio.StreamNumber && record.AverageBitrate != 0) return record.AverageBitrate;
  }
  return info.MaxBitrate;
}

TID3Tag ASFInfoToID3Tag(const TASFInfo& info) {
  TID3Tag tag;
  tag.Title = info.Title;
  tag.Artist = info.Author;
  tag.Album = info.Album;
  tag.Year = info.Year;
  tag.Comment = info.Description;
  tag.FormatText = info.CodecName + " " + info.CodecDescription;
  // The play duration counts the preroll (ms) in front of the first sample too.
  const std::uint64_t prerollUnits = info.Preroll * 10000;
  const std::uint64_t duration = info.PlayDuration > prerollUnits ? info.PlayDuration - prerollUnits : 0;
  tag.Length = static_cast<std::uint16_t>(std::min<std::uint64_t>(duration / 10000000, 0xFFFF));
  tag.Genre = kNoGenre;
  // Stored in kbit/s: 128000 bit/s gives 128, capped at 65535.
  tag.Bitrate = static_cast<std::uint16_t>(std::min<std::uint32_t>(ASFAudioBitrate(info) / 1000, 0xFFFF));
  if (!info.AudioStreams.empty()) {
    const TASFAudioStream& audio = info.AudioStreams.front();
    tag.SampleRate = static_cast<std::uint16_t>(audio.SamplesPerSec);  // the record keeps 16 bits
    tag.ChannelMode = ChannelModeOf(audio.Channels);
    tag.PrivateBit = audio.Encrypted;
    tag.FrameLength = audio.BlockAlign;
  }
  tag.Emphasis = 1;
  // Track numbers above 255 do not fit the 8-bit field and are stored as 0, meaning none.
  tag.Track = info.Track <= 0xFF ? static_cast<std::uint8_t>(info.Track) : 0;
  tag.AddTime = info.CreationTime;
  return tag;
}
