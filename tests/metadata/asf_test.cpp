/*
 * Tests the ASF (WMA) tag reader and writer on files made by ffmpeg, when it is installed, and on
 * files assembled byte by byte. The builders emit each object as a 16-byte GUID, a little-endian
 * 64-bit size that includes those 24 bytes, and a body. AsfFile nests them in a header object and
 * appends a data object, so the header's size is where the audio begins. ReadReports gathers every
 * name and value the reader reports. DataObjectOf cuts the data object out, so writer tests can
 * require the audio bytes to stay unchanged, and further tests inject failures at each write
 * stage.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "metadata/asfguids.h"
#include "metadata/asfinfo.h"
#include "metadata/asfwriter.h"
#include "support/audiofiles.h"
#include "toolsapi/text.h"

namespace {

using testsupport::Bytes;
using testsupport::ShellQuote;

// Whole-file reading in one call (the files here reach 20 MiB).
Bytes Slurp(const std::string& path) {
  // Opening at the end makes tellg the file size, which sizes the buffer before the read from the
  // start.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes out(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

// --- crafted ASF files ---

void Put(Bytes& out, std::uint64_t v, int n) {
  // Writes v little-endian in n bytes, so Put(b, 0x1234, 2) appends 0x34 then 0x12; bytes of v
  // beyond n are dropped.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutGuid(Bytes& out, const TASFGuid& g) { out.insert(out.end(), g.begin(), g.end()); }
Bytes Object(const TASFGuid& id, const Bytes& body) {
  Bytes out;
  PutGuid(out, id);
  // The size counts the 24 bytes of GUID and size as well, so a 3-byte body gives 27.
  Put(out, 24 + body.size(), 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
Bytes Utf16(const std::string& text) {
  Bytes b = Utf8ToUtf16(text, TUtf16Order::LittleEndian, false);
  // Two zero bytes end the text with a UTF-16 null, and the lengths written below count them, so
  // "A" takes 4 bytes.
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Fields in ASF order: file id, file size, creation time, packet count, play and send duration in
// 100 ns units, preroll in milliseconds, flags, minimum and maximum packet size, and maximum bit
// rate. Flags 2 sets the seekable bit, which the reader reports as Seekable true and Broadcast
// false.
Bytes FileProperties(std::uint64_t playDuration, std::uint32_t maxBitrate, std::uint32_t flags = 2) {
  Bytes b(16, 0x11);  // file id
  Put(b, 0, 8);       // file size
  Put(b, 132000000000000000ull, 8);  // creation time: 2019
  Put(b, 10, 8);
  Put(b, playDuration, 8);
  Put(b, playDuration, 8);
  Put(b, 3100, 8);
  Put(b, flags, 4);
  Put(b, 2048, 4);
  Put(b, 2048, 4);
  Put(b, maxBitrate, 4);
  return Object(kASFFileProperties, b);
}

Bytes AudioStream(std::uint16_t channels, std::uint32_t rate, bool encrypted = false) {
  Bytes format;
  // A wave format block: format tag, channels, sample rate, 16000 average bytes per second (128
  // kbit/s after ×8/1000), block align, bits per sample and no extra bytes.
  Put(format, 0x161, 2);
  Put(format, channels, 2);
  Put(format, rate, 4);
  Put(format, 16000, 4);
  Put(format, 743, 2);
  Put(format, 16, 2);
  Put(format, 0, 2);
  Bytes b;
  PutGuid(b, kASFAudioMedia);
  PutGuid(b, kASFNoErrorCorrection);
  Put(b, 0, 8);
  Put(b, format.size(), 4);
  Put(b, 0, 4);
  // Stream number 1; bit 0x8000 marks the stream encrypted, which the mapping turns into
  // PrivateBit.
  Put(b, 1 | (encrypted ? 0x8000 : 0), 2);
  Put(b, 0, 4);
  b.insert(b.end(), format.begin(), format.end());
  return Object(kASFStreamProperties, b);
}

Bytes ContentDescription(const std::string& title, const std::string& author, const std::string& copyright) {
  // Five texts with their terminators; the description and rating are always "desc" and "PG", and
  // all five 2-byte lengths come before the texts.
  const Bytes fields[5] = {Utf16(title), Utf16(author), Utf16(copyright), Utf16("desc"), Utf16("PG")};
  Bytes b;
  for (const auto& f : fields) Put(b, f.size(), 2);
  for (const auto& f : fields) b.insert(b.end(), f.begin(), f.end());
  return Object(kASFContentDescription, b);
}

// Descriptors as raw bytes (name, type, value).
Bytes Descriptor(const std::string& name, std::uint16_t type, const Bytes& value) {
  // Name length in bytes, name, data type, value length and value; the tests use type 0 for text,
  // 1 for bytes, 2 for a flag and 3 for a 32-bit number.
  Bytes b;
  const Bytes n = Utf16(name);
  Put(b, n.size(), 2);
  b.insert(b.end(), n.begin(), n.end());
  Put(b, type, 2);
  Put(b, value.size(), 2);
  b.insert(b.end(), value.begin(), value.end());
  return b;
}
Bytes ExtendedContent(const std::vector<Bytes>& descriptors) {
  Bytes b;
  Put(b, descriptors.size(), 2);
  for (const auto& d : descriptors) b.insert(b.end(), d.begin(), d.end());
  return Object(kASFExtendedContentDescription, b);
}

Bytes DataObject(std::size_t payload) {
  // File id, a total packet count of 1 and two reserved bytes come before the payload.
  Bytes b(16, 0x11);
  Put(b, 1, 8);
  Put(b, 0x0101, 2);
  const std::size_t start = b.size();
  b.resize(start + payload);
  // Every 4096th payload byte gets a block marker (offset 8192 holds 3), so a moved or altered
  // data object compares unequal.
  for (std::size_t i = 0; i < payload; i += 4096) b[start + i] = static_cast<std::uint8_t>(i / 4096 + 1);
  return Object(kASFDataObject, b);
}

Bytes AsfFile(const std::vector<Bytes>& children, std::size_t payload = 300) {
  Bytes out;
  PutGuid(out, kASFHeaderObject);
  // 30 is the header object's own part: 24 bytes of GUID and size, a 4-byte child count and the
  // two reserved bytes pushed below. This fixes the offsets the hostile tests patch: the child
  // count at 24 and the first child's size at 30 + 16.
  std::uint64_t size = 30;
  for (const auto& c : children) size += c.size();
  Put(out, size, 8);
  Put(out, children.size(), 4);
  out.push_back(1);
  out.push_back(2);
  for (const auto& c : children) out.insert(out.end(), c.begin(), c.end());
  const Bytes data = DataObject(payload);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

using TReports = std::multimap<std::string, std::string>;

TReports ReadReports(const std::string& file, TASFInfo& info) {
  TReports reports;
  // Text values are kept as they are and numbers are turned into decimal text; the multimap keeps
  // a name reported twice, which the writer tests count.
  ReadASFInfo(file, info, [&](const std::string& name, const TTagValue& value) {
    reports.emplace(name, std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                      : std::to_string(std::get<std::int64_t>(value)));
  });
  return reports;
}

std::string Reported(const TReports& reports, const std::string& name) {
  const auto it = reports.find(name);
  return it == reports.end() ? "<none>" : it->second;
}

// The Data Object: from the end of the header object to the end of its size.
Bytes DataObjectOf(const Bytes& file) {
  // The header size at offset 16 is where the data object starts, and the data object's own size
  // lies 16 bytes further, after its GUID; at() throws on a file too short for either.
  std::uint64_t header = 0;
  for (int i = 7; i >= 0; --i) header = (header << 8) | file.at(16 + i);
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | file.at(header + 16 + i);
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(header),
               file.begin() + static_cast<std::ptrdiff_t>(header + size));
}

std::string MakeWma(const testsupport::TempDir& dir, const std::string& codec) {
  const std::string path = dir.File(codec + ".wma");
  // A 3-second 440 Hz stereo tone at 44100 Hz and 128 kbit/s with title, artist, album, year and
  // track; the non-ASCII title and the path go through ShellQuote.
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -ac 2 -ar 44100 -c:a " +
                          codec + " -b:a 128k -metadata title=" + ShellQuote("Wäterloo") +
                          " -metadata artist=Abba -metadata album=Arrival -metadata WM/Year=1976 -metadata track=7 " +
                          ShellQuote(path);
  testsupport::RunChecked(cmd);
  return path;
}

std::string Probe(const std::string& path, const std::string& tag) {
  std::string out;
  // Without wrappers and keys ffprobe prints only the tag's value, and the trailing line ends are
  // cut.
  testsupport::Run("ffprobe -v error -show_entries format_tags=" + tag + " -of default=nw=1:nk=1 " + ShellQuote(path),
                   &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool DecodesCleanly(const std::string& path) {
  std::string out;
  // Decodes to the null muxer at error level: the exit status must be 0 and nothing may be
  // captured.
  return testsupport::Run("ffmpeg -v error -i " + ShellQuote(path) + " -f null -", &out) == 0 && out.empty();
}

TID3Tag SongTag(const std::string& title, std::uint8_t track) {
  // All values except title and track are fixed, so successive saves differ only in those two.
  TID3Tag tag;
  tag.Title = title;
  tag.Artist = "ABBA";
  tag.Album = "Arrival (Deluxe)";
  tag.Year = "1977";
  tag.Comment = "Kommentar";
  tag.Track = track;
  tag.PlayCount = 12;
  tag.PreviewPos = 30;
  tag.Genre = 13;
  tag.MainGenre = 1;
  return tag;
}

}  // namespace

TEST(ASFReader, MapsFfmpegWmaFilesIntoTheSongRecord) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempDir dir;
  // Both WMA codecs that ffmpeg writes; the format tag tells them apart (0x161 and 0x160).
  for (const std::string codec : {"wmav2", "wmav1"}) {
    SCOPED_TRACE(codec);
    const std::string path = MakeWma(dir, codec);
    TASFInfo info;
    const TReports reports = ReadReports(path, info);
    const TID3Tag tag = ASFInfoToID3Tag(info);
    EXPECT_EQ(tag.Title, "Wäterloo");
    EXPECT_EQ(tag.Artist, "Abba");
    EXPECT_EQ(tag.Album, "Arrival");
    EXPECT_EQ(tag.Year, "1976");
    EXPECT_EQ(tag.Track, 7);
    EXPECT_EQ(tag.SampleRate, 44100);
    EXPECT_EQ(tag.ChannelMode, 2);
    EXPECT_EQ(tag.Genre, 255);
    EXPECT_EQ(tag.Emphasis, 1);
    // The play duration counts the preroll; the maximum bit rate the packets too.
    EXPECT_EQ(tag.Length, (info.PlayDuration - info.Preroll * 10000) / 10000000);
    // PlayDuration is in 100 ns units and Preroll in milliseconds, hence the ×10000 before the
    // subtraction and the ÷10000000 after it.
    EXPECT_EQ(tag.Length, 3);
    ASSERT_EQ(info.AudioStreams.size(), 1u);
    // Bit rate from the stream's average bytes per second, for example 16000 × 8 / 1000 = 128.
    EXPECT_EQ(tag.Bitrate, info.AudioStreams[0].AvgBytesPerSec * 8 / 1000);
    EXPECT_NEAR(tag.Bitrate, 128, 3);
    EXPECT_EQ(tag.FrameLength, info.AudioStreams[0].BlockAlign);
    EXPECT_EQ(info.AudioStreams[0].FormatTag, codec == "wmav2" ? 0x161 : 0x160);
    EXPECT_EQ(tag.FormatText, info.CodecName + " " + info.CodecDescription);
    if (codec == "wmav2") {
      EXPECT_EQ(tag.FormatText, "Windows Media Audio V8 ");
    }

    // Alongside the mapped tag the reader reports raw header values by name.
    EXPECT_EQ(Reported(reports, "HeaderID"), "{75B22630-668E-11CF-A6D9-00AA0062CE6C}");
    EXPECT_EQ(Reported(reports, "Channels"), "2");
    EXPECT_EQ(Reported(reports, "StreamType"), "Audio Media");
    EXPECT_EQ(Reported(reports, "Codec #1 Name"), info.CodecName);
    EXPECT_EQ(Reported(reports, "WM/TrackNumber"), "7");
    EXPECT_NE(Reported(reports, "Seekable"), "<none>");
    EXPECT_TRUE(Reported(reports, "Broadcast") == "true" || Reported(reports, "Broadcast") == "false");
  }
}

TEST(ASFReader, MapsCraftedHeaderValues) {
  testsupport::TempDir dir;
  const std::string path = dir.File("crafted.wma");
  testsupport::WriteAll(
      path, AsfFile({FileProperties(2345678901ull, 576000), AudioStream(2, 44100, true),
                     ContentDescription("Title", "Artist", "(c)"),
                     ExtendedContent({Descriptor("WM/Track", 3, {4, 0, 0, 0}), Descriptor("WM/Year", 0, Utf16("2001")),
                                      Descriptor("Flag", 2, {1, 0, 0, 0}), Descriptor("Blob", 1, {1, 2, 3}),
                                      Descriptor("WM/AlbumTitle", 0, Utf16("Album"))})}));
  TASFInfo info;
  const TReports reports = ReadReports(path, info);
  const TID3Tag tag = ASFInfoToID3Tag(info);
  EXPECT_EQ(tag.Length, 231);  // 234.6 s of play duration, 3.1 s of them preroll
  EXPECT_EQ(tag.Bitrate, 128);  // the stream's 16000 bytes per second, not the file's maximum
  EXPECT_EQ(tag.SampleRate, 44100);
  EXPECT_EQ(tag.ChannelMode, 2);
  EXPECT_TRUE(tag.PrivateBit);
  EXPECT_EQ(tag.Track, 5);  // WM/Track counts from 0
  EXPECT_EQ(tag.Year, "2001");
  EXPECT_EQ(tag.Album, "Album");
  EXPECT_EQ(tag.Comment, "desc");
  EXPECT_EQ(info.Copyright, "(c)");
  EXPECT_EQ(info.Rating, "PG");
  EXPECT_EQ(Reported(reports, "Flag"), "true");
  // A byte-array descriptor is reported by its length, not by its contents.
  EXPECT_EQ(Reported(reports, "Blob"), "3 Byte binäre Daten");
  EXPECT_EQ(Reported(reports, "Seekable"), "true");
  EXPECT_EQ(Reported(reports, "Broadcast"), "false");
  // The extended description reports its descriptor count, here 5.
  EXPECT_EQ(Reported(reports, "Extended Content Description"), "5");
  EXPECT_EQ(Reported(reports, "CreationTime").size(), 19u);
  // 132000000000000000 (100 ns since 1601) is 2019-04-17 18:40 UTC: day 43572.78, moved by the zone.
  EXPECT_NEAR(tag.AddTime, 43572.78, 0.6);

  // Channel count to mode: 1 gives 1, 4 gives 5, 6 gives 6, 8 gives 7, and an unlisted count such
  // as 3 gives 0.
  for (const auto& [channels, mode] : std::vector<std::pair<int, int>>{{1, 1}, {4, 5}, {6, 6}, {8, 7}, {3, 0}}) {
    testsupport::WriteAll(path, AsfFile({AudioStream(static_cast<std::uint16_t>(channels), 22050)}));
    ReadASFInfo(path, info);
    EXPECT_EQ(ASFInfoToID3Tag(info).ChannelMode, mode) << channels;
  }
}

TEST(ASFReader, HostileHeadersEndTheWalkWithoutACrash) {
  testsupport::TempDir dir;
  const std::string path = dir.File("hostile.wma");
  TASFInfo info;

  // 100 zero bytes lack the header GUID, so the reader throws with reason NotASF.
  testsupport::WriteAll(path, Bytes(100, 0));
  try {
    ReadASFInfo(path, info);
    FAIL() << "no error";
  } catch (const EASFError& e) {
    EXPECT_STREQ(e.what(), "Keine WMA Datei");
    EXPECT_EQ(e.Reason(), TASFFailure::NotASF);
  }
  // A file holding only the GUID, with no size after it, is still an error.
  testsupport::WriteAll(path, Bytes(kASFHeaderObject.begin(), kASFHeaderObject.end()));  // cut short
  EXPECT_THROW(ReadASFInfo(path, info), EASFError);

  // A child past the end, a zero-sized child, a header larger than the file.
  Bytes file = AsfFile({ContentDescription("A", "B", ""), FileProperties(10, 1000)});
  // Bytes 16 and 23 of the first child's size make it 0x7F000000000000FF, far beyond the file; the
  // walk stops there, so the description is not read and Title stays empty.
  Bytes past = file;
  past[30 + 16] = 0xFF;  // content description size: far past the end
  past[30 + 23] = 0x7F;
  testsupport::WriteAll(path, past);
  EXPECT_NO_THROW(ReadASFInfo(path, info));
  EXPECT_EQ(info.Title, "");
  Bytes zero = file;
  for (int i = 0; i < 8; ++i) zero[30 + 16 + i] = 0;
  testsupport::WriteAll(path, zero);
  EXPECT_NO_THROW(ReadASFInfo(path, info));
  // The header size and child count are all 0xFF bytes, yet the walk ends at the file's end after
  // still reading the first child, so Title is "A".
  Bytes huge = file;
  for (int i = 0; i < 8; ++i) huge[16 + i] = 0xFF;
  for (int i = 0; i < 4; ++i) huge[24 + i] = 0xFF;
  testsupport::WriteAll(path, huge);
  EXPECT_NO_THROW(ReadASFInfo(path, info));
  EXPECT_EQ(info.Title, "A");

  // Counts far beyond the object's bytes.
  Bytes codecs(16, 0);
  Put(codecs, 0xFFFFFFFFu, 4);
  Put(codecs, 2, 2);
  Put(codecs, 0xFFFF, 2);
  Bytes descriptors;
  // 65535 descriptors are claimed, but only one is present and it is cut 3 bytes short, so the
  // year is not read.
  Put(descriptors, 0xFFFF, 2);
  const Bytes tooShort = Descriptor("WM/Year", 0, Utf16("1999"));
  descriptors.insert(descriptors.end(), tooShort.begin(), tooShort.end() - 3);
  Bytes bitrates;
  // 65535 bit rate records are claimed and one is present (flags 1, 64000), so only that one is
  // kept.
  Put(bitrates, 0xFFFF, 2);
  Put(bitrates, 1, 2);
  Put(bitrates, 64000, 4);
  testsupport::WriteAll(path, AsfFile({Object(kASFCodecList, codecs), Object(kASFExtendedContentDescription, descriptors),
                                       Object(kASFStreamBitrateProperties, bitrates)}));
  EXPECT_NO_THROW(ReadASFInfo(path, info));
  EXPECT_EQ(info.CodecName, "");
  EXPECT_EQ(info.Year, "");
  EXPECT_EQ(info.BitrateRecords.size(), 1u);
}

TEST(ASFWriter, WritesDescriptorsInTheirWidths) {
  Bytes out;
  // A number descriptor: name length 4 ("N" and its terminator in UTF-16), the name, a type set by
  // the width (5 for 2 bytes, 4 for 8 bytes), the value length and the value in little-endian
  // order.
  WriteASFNumber(out, "N", 2, 0x1234);
  EXPECT_EQ(out, (Bytes{4, 0, 'N', 0, 0, 0, 5, 0, 2, 0, 0x34, 0x12}));
  out.clear();
  WriteASFNumber(out, "N", 8, 1);
  EXPECT_EQ(out, (Bytes{4, 0, 'N', 0, 0, 0, 4, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  out.clear();
  // Text descriptors have type 0; "ä" becomes 0xE4 0x00 plus the terminator, 4 bytes.
  WriteASFString(out, "N", "ä");
  EXPECT_EQ(out, (Bytes{4, 0, 'N', 0, 0, 0, 0, 0, 4, 0, 0xE4, 0, 0, 0}));
  try {
    WriteASFNumber(out, "N", 3, 1);
    FAIL() << "no error";
  } catch (const EASFError& e) {
    EXPECT_STREQ(e.what(), "Interner Fehler: SaveContentInt: Ungültige Parameter");
  }
  // A text too long for the 16-bit length is cut at a character.
  out.clear();
  // 40000 characters need 80002 bytes with the terminator, more than 65535, so the text is cut to
  // 32766 characters plus the terminator, an even 65534 bytes, behind the 10 bytes of name length,
  // name, type and value length.
  WriteASFString(out, "N", std::string(40000, 'x'));
  EXPECT_EQ(out[8] | (out[9] << 8), 65534);
  EXPECT_EQ(out.size(), 10u + 65534u);
}

TEST(ASFWriter, SavesKeepTheAudioAndReadBack) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempDir dir;
  for (const std::string codec : {"wmav2", "wmav1"}) {
    SCOPED_TRACE(codec);
    const std::string path = MakeWma(dir, codec);
    ::chmod(path.c_str(), 0640);
    const Bytes original = Slurp(path);
    // The audio bytes before any save, compared after all three saves.
    const Bytes data = DataObjectOf(original);

    // Growth: the data moves into a new file.
    const TASFWriteResult grown = WriteASFTag(path, SongTag("Dancing Queen – eine längere Überschrift", 7));
    EXPECT_TRUE(grown.Written);
    EXPECT_FALSE(grown.InPlace);
    // Shrink: fits into the old room with padding.
    const TASFWriteResult shrunk = WriteASFTag(path, SongTag("Kurz", 8));
    EXPECT_TRUE(shrunk.InPlace);
    // The same once more (saving twice).
    const TASFWriteResult again = WriteASFTag(path, SongTag("Fernando", 9));
    EXPECT_TRUE(again.InPlace);

    const Bytes saved = Slurp(path);
    EXPECT_EQ(DataObjectOf(saved), data);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    TASFInfo info;
    const TReports reports = ReadReports(path, info);
    const TID3Tag tag = ASFInfoToID3Tag(info);
    EXPECT_EQ(tag.Title, "Fernando");
    EXPECT_EQ(tag.Artist, "ABBA");
    EXPECT_EQ(tag.Album, "Arrival (Deluxe)");
    EXPECT_EQ(tag.Year, "1977");
    EXPECT_EQ(tag.Comment, "Kommentar");
    EXPECT_EQ(tag.Track, 9);
    EXPECT_EQ(tag.SampleRate, 44100);
    // Each descriptor appears exactly once after three saves, so each save replaces the
    // descriptors rather than adding to them.
    for (const char* name :
         {"WM/AlbumTitle", "WM/Genre", "WM/Year", "WM/Track", "WM/TrackNumber", "PlayCount", "PreviewPos", "ID3Genre"})
      EXPECT_EQ(reports.count(name), 1u) << name;
    // WM/Track counts from 0 and WM/TrackNumber from 1, so track 9 gives 8 and 9.
    EXPECT_EQ(Reported(reports, "WM/Track"), "8");
    EXPECT_EQ(Reported(reports, "WM/TrackNumber"), "9");
    EXPECT_EQ(Reported(reports, "PlayCount"), "12");
    EXPECT_EQ(Reported(reports, "ID3Genre"), "13");
    EXPECT_EQ(Reported(reports, "WM/EncodingSettings"), "Lavf59.27.100") << "foreign descriptor kept";

    // ffmpeg must still decode the rewritten file and read the new tags.
    EXPECT_TRUE(DecodesCleanly(path));
    EXPECT_EQ(Probe(path, "title"), "Fernando");
    EXPECT_EQ(Probe(path, "artist"), "ABBA");
    EXPECT_EQ(Probe(path, "album"), "Arrival (Deluxe)");
  }
}

TEST(ASFWriter, KeepsUnknownObjectsAndFileSizeAndMovesTheID3Trailer) {
  testsupport::TempDir dir;
  const std::string path = dir.File("trailer.wma");
  const TASFGuid unknown = MakeASFGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
  const Bytes foreign = Object(unknown, Bytes{9, 8, 7});
  Bytes file = AsfFile({FileProperties(10, 1000), foreign, ContentDescription("A", "B", "(c) Zub"),
                        ExtendedContent({Descriptor("WM/AlbumTitle", 0, Utf16("Old")),
                                         Descriptor("Custom", 1, {5, 5})})});
  // File Properties give the file's length; an ID3v2 tag follows the data with its trailer.
  const std::uint64_t tagPos = file.size();
  // After the data comes an ID3v2 header, then "ID32" and the tag's 4-byte offset; the writer must
  // move that offset by as much as the header grows.
  const std::string id3 = "ID3\x03\x00\x00\x00\x00\x00\x00";
  file.insert(file.end(), id3.begin(), id3.end());
  file.insert(file.end(), {'I', 'D', '3', '2'});
  Put(file, tagPos, 4);
  // Offset 30 + 24 + 16 is the file-size field of File Properties, after the header object's 30
  // bytes, the child's 24 bytes of GUID and size and its 16-byte file id; it is set to the length
  // including the trailer.
  for (int i = 0; i < 8; ++i) file[30 + 24 + 16 + i] = static_cast<std::uint8_t>(file.size() >> (8 * i));
  testsupport::WriteAll(path, file);
  const Bytes data = DataObjectOf(file);

  const TASFWriteResult r = WriteASFTag(path, SongTag("A much longer title than before", 1));
  ASSERT_FALSE(r.InPlace);
  const Bytes saved = Slurp(path);
  EXPECT_EQ(DataObjectOf(saved), data);
  // The header's growth; the file length, the trailer's offset and the ID3 tag all shift by this
  // amount.
  const std::uint64_t delta = r.NewHeaderSize - r.OldHeaderSize;
  EXPECT_EQ(saved.size(), file.size() + delta);
  std::uint64_t newTagPos = 0;
  for (int i = 3; i >= 0; --i) newTagPos = (newTagPos << 8) | saved[saved.size() - 4 + i];
  EXPECT_EQ(newTagPos, tagPos + delta);
  EXPECT_EQ(std::string(saved.begin() + static_cast<std::ptrdiff_t>(newTagPos),
                        saved.begin() + static_cast<std::ptrdiff_t>(newTagPos) + 3),
            "ID3");
  // The unknown object is carried over byte for byte.
  EXPECT_NE(std::search(saved.begin(), saved.end(), foreign.begin(), foreign.end()), saved.end());

  TASFInfo info;
  const TReports reports = ReadReports(path, info);
  // The file-size field is rewritten to the new length.
  EXPECT_EQ(info.FileSize, saved.size());
  EXPECT_EQ(info.Copyright, "(c) Zub");
  EXPECT_EQ(info.Rating, "PG");
  EXPECT_EQ(info.Album, "Arrival (Deluxe)");
  EXPECT_EQ(Reported(reports, "Custom"), "2 Byte binäre Daten");
  EXPECT_EQ(Reported(reports, "WM/Track"), "0");
  EXPECT_EQ(Reported(reports, "WM/Genre"), reports.find("WM/Genre")->second);

  // A header without the two description objects gets none added.
  testsupport::WriteAll(path, AsfFile({FileProperties(10, 1000)}));
  WriteASFTag(path, SongTag("T", 1));
  ReadASFInfo(path, info);
  EXPECT_EQ(info.Title, "");
  EXPECT_EQ(info.Album, "");
}

TEST(ASFWriter, AFailedSaveLeavesTheFileUnchanged) {
  testsupport::TempDir dir;
  const std::string path = dir.File("safe.wma");
  const Bytes file = AsfFile({FileProperties(10, 1000), ContentDescription("A", "B", ""), ExtendedContent({})}, 3000000);
  for (const TASFWriteStage stage :
       {TASFWriteStage::HeaderBuilt, TASFWriteStage::TempCreated, TASFWriteStage::Copying, TASFWriteStage::Synced}) {
    testsupport::WriteAll(path, file);
    // The writer calls the fault callback with each stage it reaches, and the callback throws at
    // the stage under test; afterwards the file must be byte-identical and the folder must hold
    // only that file, so no temporary file remains.
    const auto fault = [stage](TASFWriteStage at) {
      if (at == stage) throw std::runtime_error("injected");
    };
    EXPECT_THROW(WriteASFTag(path, SongTag("A long enough title to move the data", 1), fault), std::runtime_error);
    EXPECT_EQ(Slurp(path), file) << static_cast<int>(stage);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "temporary file left";
  }
  // The in-place path fails before its one write as well.
  testsupport::WriteAll(path, file);
  // A first save that moves the data leaves padding, so the short title below is written in place;
  // throwing at any stage must leave the padded file unchanged.
  WriteASFTag(path, SongTag("A long enough title to move the data", 1));
  const Bytes padded = Slurp(path);
  EXPECT_THROW(WriteASFTag(path, SongTag("x", 1), [](TASFWriteStage) { throw std::runtime_error("injected"); }),
               std::runtime_error);
  EXPECT_EQ(Slurp(path), padded);
}

TEST(ASFWriter, RefusesHostileHeadersAndLeavesOtherFilesAlone) {
  testsupport::TempDir dir;
  const std::string path = dir.File("bad.wma");
  // Writes the file, expects an EASFError with the given reason and message, and checks that the
  // file was not touched.
  const auto expectError = [&](const Bytes& file, TASFFailure reason, const char* message) {
    testsupport::WriteAll(path, file);
    try {
      WriteASFTag(path, SongTag("T", 1));
      ADD_FAILURE() << "no error";
    } catch (const EASFError& e) {
      EXPECT_EQ(e.Reason(), reason);
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(Slurp(path), file);
  };
  const Bytes good = AsfFile({FileProperties(10, 1000), ContentDescription("A", "B", "")});
  Bytes zero = good;
  // Unlike the reader, the writer refuses a first child of size 0 and, below, one whose size of
  // 240 runs past the 194-byte header.
  for (int i = 0; i < 8; ++i) zero[30 + 16 + i] = 0;
  expectError(zero, TASFFailure::BadObject, "WMA-Header-Fehler: Ungültige Objektgröße");
  Bytes past = good;
  past[30 + 16] = 0xF0;
  expectError(past, TASFFailure::BadObject, "WMA-Header-Fehler: Ungültige Objektgröße");
  // Two 0xFF bytes make an extended description that claims 65535 descriptors while holding none.
  Bytes brokenDescriptors(2, 0xFF);
  expectError(AsfFile({Object(kASFExtendedContentDescription, brokenDescriptors)}), TASFFailure::BadObject,
              "WMA-Header-Fehler: Ungültige Objektgröße");
  // An object with a body of kMaxASFObjectSize bytes, 24 bytes more in all, is refused as too
  // large.
  const Bytes big = Object(MakeASFGuid("01234567-89AB-CDEF-0123-456789ABCDEF"), Bytes(kMaxASFObjectSize, 0));
  expectError(AsfFile({big}), TASFFailure::ObjectTooLarge, "WMA-Header-Fehler: Zu großes Objekt");

  const Bytes notAsf(1000, 'x');
  testsupport::WriteAll(path, notAsf);
  // A file that is not ASF is left alone with Written false and no error, while a missing file
  // throws.
  EXPECT_FALSE(WriteASFTag(path, SongTag("T", 1)).Written);
  EXPECT_EQ(Slurp(path), notAsf);
  EXPECT_THROW(WriteASFTag(dir.File("missing.wma"), SongTag("T", 1)), EASFError);
}
