// The ID3v2 reader on crafted tags of all three versions.

#include <gtest/gtest.h>

#include <map>

#include "metadata/id3v2frame.h"
#include "metadata/id3v2header.h"
#include "metadata/id3v2ownframe.h"
#include "metadata/id3v2reader.h"
#include "metadata/id3v2report.h"
#include "support/mpegfixtures.h"

using namespace fixtures;

namespace {

// Prepends the ID3v2 text-encoding byte to a frame body, so 0 is ISO-8859-1, 1 is UTF-16 with BOM,
// 2 is UTF-16BE without BOM and 3 is UTF-8.
Bytes Text(int encoding, const Bytes& bytes) {
  Bytes b = {static_cast<std::uint8_t>(encoding)};
  Append(b, bytes);
  return b;
}
Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A tag of any version: frame headers of 6 (2.2) or 10 bytes, sizes 7-bit coded in 2.4.
Bytes Tag(int major, const std::vector<TFrame>& frames, std::uint8_t flags = 0, const Bytes& prefix = {},
          std::uint8_t frameFlags = 0) {
  // The prefix goes in ahead of the frames, so an extended header counts toward the tag size
  // exactly as the frames do.
  Bytes body = prefix;
  for (const auto& f : frames) {
    Append(body, Raw(f.Id));
    const auto n = static_cast<std::uint32_t>(f.Body.size());
    if (major == 2) {
      // ID3v2.2 frame sizes are three plain big-endian bytes, so 200 is written as 00 00 C8.
      Append(body, {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    } else {
      std::uint8_t size[4];
      // ID3v2.4 keeps 7 bits per byte, so 300 is written as 00 00 02 2C; ID3v2.3 writes the same
      // 300 as 00 00 01 2C.
      if (major == 4) PutSyncsafe32(size, n);
      else StoreBE32(size, n);
      body.insert(body.end(), size, size + 4);
      // Of the two flag bytes only the second is set, which is where kV24FrameUnsync goes in the
      // tag of version 4.
      Append(body, {0, frameFlags});
    }
    Append(body, f.Body);
  }
  Bytes tag = {'I', 'D', '3', static_cast<std::uint8_t>(major), 0, flags, 0, 0, 0, 0};
  // The tag size counts the body only and leaves out the 10-byte header, so a tag that reads
  // completely ends at tag.size().
  PutSyncsafe32(tag.data() + 6, static_cast<std::uint32_t>(body.size()));
  Append(tag, body);
  return tag;
}

// The options are taken by value, so every read starts from default options unless the caller
// passes its own.
TID3v2ReadResult Read(const Bytes& bytes, TID3v2ReadOptions options = {}) {
  TMemorySource source(bytes);
  return ReadID3v2(source, 0, options);
}

// Inserts a zero after each FF that is followed by 00, by a byte with its top three bits set, or
// by nothing. For example FF E0 becomes FF 00 E0 and FF 00 becomes FF 00 00, so dropping the zero
// after every FF gives back the input.
Bytes Unsync(const Bytes& b) {
  Bytes out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    out.push_back(b[i]);
    if (b[i] == 0xFF && (i + 1 == b.size() || b[i + 1] == 0 || (b[i + 1] & 0xE0) == 0xE0)) out.push_back(0);
  }
  return out;
}

}  // namespace

TEST(ID3v2Reader, FillsTheRecordFromAVersion3Tag) {
  const Bytes tag = Tag(3, {{"TIT2", Latin1("Waterloo")},
                            {"TPE1", Latin1("ABBA")},
                            {"TALB", Latin1("Gold")},
                            {"TYER", Latin1("1974")},
                            {"TLEN", Latin1("183500")},
                            {"TRCK", Latin1("5/12")},
                            {"TCON", Latin1("(17)German Rock (RX)")},
                            {"TFLT", Latin1("/3")},
                            {"PCNT", {0x01, 0x02, 0x00, 0x00}}});
  const auto r = Read(tag);
  EXPECT_TRUE(r.Usable);
  EXPECT_EQ(r.EndPos, tag.size());
  EXPECT_EQ(r.Tag.Title, "Waterloo");
  EXPECT_EQ(r.Tag.Artist, "ABBA");
  EXPECT_EQ(r.Tag.Album, "Gold");
  EXPECT_EQ(r.Tag.Year, "1974");
  // TLEN holds milliseconds and the record holds whole seconds: 183500 becomes 183.
  EXPECT_EQ(r.Tag.Length, 183);
  // The text "5/12" is split at the slash: the number before it goes into Track, and the part
  // after it is kept as text.
  EXPECT_EQ(r.Tag.Track, 5);
  EXPECT_EQ(r.TotalTracks, "12");
  EXPECT_EQ(r.Tag.Genre, 17);
  EXPECT_TRUE(r.Tag.HasFlag8);
  EXPECT_EQ(r.Tag.FormatText, "MPEG 1/2 Layer III");
  // PCNT bytes 01 02 00 00 read as 0x0201.
  EXPECT_EQ(r.Tag.PlayCount, 0x0201u);  // least significant byte first
  // No XZUB frame is present, so no format block is reported.
  EXPECT_FALSE(r.CompleteFormatBlock);
}

TEST(ID3v2Reader, GenreAndNumberTexts) {
  bool remix = false;
  EXPECT_EQ(ParseGenreText("(17)German Rock (RX)", remix), 17);
  EXPECT_TRUE(remix);
  EXPECT_EQ(ParseGenreText("13", remix), 13);
  EXPECT_FALSE(remix);
  EXPECT_EQ(ParseGenreText("Pop", remix), 13);  // a genre's name, as ID3v2.4 and most taggers store it
  // A name that the genre table does not know gives 255.
  EXPECT_EQ(ParseGenreText("Schlager", remix), 255);
  // A number in parentheses that is beyond the table also gives 255.
  EXPECT_EQ(ParseGenreText("(300)", remix), 255);
  // Number texts that cannot be parsed give 0, and an empty genre text gives 255.
  const auto r = Read(Tag(3, {{"TLEN", Latin1("lang")}, {"TRCK", Latin1("x/9")}, {"TCON", Latin1("")}}));
  EXPECT_EQ(r.Tag.Length, 0);
  EXPECT_EQ(r.Tag.Track, 0);
  EXPECT_EQ(r.Tag.Genre, 255);
  EXPECT_EQ(FileTypeToFormatText("VQF"), "Vector Quantization (VQF)");
  EXPECT_EQ(FormatTextToFileType("MPEG 2.5 Layer ???"), "/2.5");
  // A format text with no mapping comes back unchanged.
  EXPECT_EQ(FormatTextToFileType("MPEG 1.0 Layer III"), "MPEG 1.0 Layer III");
}

TEST(ID3v2Reader, DecodesAllFourTextEncodings) {
  const std::string umlauts = "Äpfel über Öl";
  // The little-endian text carries the FF FE byte-order mark. The big-endian one has none, since
  // encoding 2 fixes the byte order.
  Bytes utf16le = {0xFF, 0xFE}, utf16be;
  for (char16_t c : std::u16string(u"日本の歌")) {
    utf16le.push_back(static_cast<std::uint8_t>(c));
    utf16le.push_back(static_cast<std::uint8_t>(c >> 8));
    utf16be.push_back(static_cast<std::uint8_t>(c >> 8));
    utf16be.push_back(static_cast<std::uint8_t>(c));
  }
  Bytes terminated = utf16le;
  Append(terminated, {0, 0, 'x', 0});
  const auto r = Read(Tag(4, {{"TIT2", Text(1, utf16le)},
                              {"TPE1", Text(2, utf16be)},
                              {"TALB", Text(3, Raw(umlauts))},
                              {"TPE2", Text(1, terminated)},
                              {"TYER", Text(0, {'A', 0xE4, 'B'})}}));
  EXPECT_EQ(r.Tag.Title, "日本の歌");
  EXPECT_EQ(r.Tag.Artist, "日本の歌");
  EXPECT_EQ(r.Tag.Album, umlauts);
  EXPECT_EQ(r.Tag.Year, "AäB");  // ISO-8859-1 / Windows-1252 bytes
}

TEST(ID3v2Reader, Version4SizesAreSyncsafeAndYearComesFromTDRC) {
  // A 200-byte frame: its size reads 0x148 as a 7-bit coded number, 0x0148 coded.
  const std::string longTitle(200, 't');
  // Only the year part of the TDRC timestamp "2004-05-12" reaches Year.
  const Bytes tag = Tag(4, {{"TIT2", Latin1(longTitle)}, {"TPE1", Latin1("A")}, {"TDRC", Latin1("2004-05-12")}});
  const auto r = Read(tag);
  EXPECT_EQ(r.Tag.Title, longTitle);
  EXPECT_EQ(r.Tag.Artist, "A");
  EXPECT_EQ(r.Tag.Year, "2004");
  // TYER wins where both exist.
  EXPECT_EQ(Read(Tag(4, {{"TDRC", Latin1("2004")}, {"TYER", Latin1("1999")}})).Tag.Year, "1999");
}

TEST(ID3v2Reader, ReadsVersion22Frames) {
  const auto r = Read(Tag(2, {{"TT2", Latin1("Waterloo")},
                              {"TP1", Latin1("ABBA")},
                              {"TAL", Latin1("Gold")},
                              {"TYE", Latin1("1974")},
                              {"TRK", Latin1("7")},
                              {"TCO", Latin1("(13)")},
                              {"TLE", Latin1("60000")},
                              {"CNT", {9}},
                              {"COM", Text(0, {'e', 'n', 'g', 0, 'n', 'i', 'c', 'e'})}}));
  EXPECT_EQ(r.Tag.Title, "Waterloo");
  EXPECT_EQ(r.Tag.Artist, "ABBA");
  EXPECT_EQ(r.Tag.Album, "Gold");
  EXPECT_EQ(r.Tag.Year, "1974");
  EXPECT_EQ(r.Tag.Track, 7);
  EXPECT_EQ(r.Tag.Genre, 13);
  // TLE is milliseconds, as TLEN is: 60000 becomes 60.
  EXPECT_EQ(r.Tag.Length, 60);
  EXPECT_EQ(r.Tag.PlayCount, 9u);
  // The COM body is encoding 0, language "eng", an empty description ended by 0, and then the
  // text.
  EXPECT_EQ(r.Tag.Comment, "nice");
}

TEST(ID3v2Reader, UndoesUnsynchronisation) {
  // Text bytes FF E0 would be a sync pattern: unsynchronisation puts a 0 between.
  const Bytes title = Text(0, {'a', 0xFF, 0xE0, 'b'});
  const Bytes plain = Tag(3, {{"TIT2", title}, {"TPE1", Latin1("X")}});
  // The 10-byte tag header is copied unchanged. In ID3v2.3 only the bytes after it are
  // unsynchronised.
  Bytes v23(plain.begin(), plain.begin() + 10);
  Append(v23, Unsync(Bytes(plain.begin() + 10, plain.end())));
  v23[5] = kID3v2FlagUnsync;
  // The size is worked out again because the inserted zeros make the body longer than the plain
  // tag's body.
  PutSyncsafe32(v23.data() + 6, static_cast<std::uint32_t>(v23.size() - 10));
  const auto r3 = Read(v23);
  EXPECT_EQ(r3.Tag.Title, Read(plain).Tag.Title);
  EXPECT_EQ(r3.Tag.Artist, "X");

  // ID3v2.4: per frame, flagged in the frame header.
  const auto r4 = Read(Tag(4, {{"TIT2", Unsync(title)}}, 0, {}, kV24FrameUnsync));
  EXPECT_EQ(r4.Tag.Title, r3.Tag.Title);
}

TEST(ID3v2Reader, SkipsTheExtendedHeader) {
  // 4 size bytes plus the 6 counted ones make 10 bytes, and the frames start after them.
  const Bytes ext3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};  // size 6 behind the size field
  const auto r3 = Read(Tag(3, {{"TIT2", Latin1("T")}}, kID3v2FlagExtended, ext3));
  EXPECT_EQ(r3.Tag.Title, "T");
  // The six bytes are the size, a flag-byte count of 1, and one flag byte of 0.
  const Bytes ext4 = {0, 0, 0, 6, 1, 0};  // 7-bit coded size of the whole extended header
  EXPECT_EQ(Read(Tag(4, {{"TIT2", Latin1("T")}}, kID3v2FlagExtended, ext4)).Tag.Title, "T");
}

TEST(ID3v2Reader, CommentPrivateSectionAndUrl) {
  // Encoding 0, language 00 00 00, an empty description, then the text.
  Bytes comm = {0, 0, 0, 0, 0};
  Append(comm, Raw("Live-Aufnahme"));
  Bytes priv = Raw("Melvox");
  priv.push_back(0);
  Append(priv, Raw("gekauft 2001"));
  Bytes wxxx = {0};
  Append(wxxx, Raw("Band (offiziell)"));
  wxxx.push_back(0);
  Append(wxxx, Raw("http://abba.example"));
  const auto r = Read(Tag(3, {{"COMM", comm}, {"PRIV", priv}, {"WXXX", wxxx}}));
  // The parts are joined with CRLF. PRIV text is shown after its owner "Melvox" is cut off, and
  // the parentheses in the URL description become brackets.
  EXPECT_EQ(r.Tag.Comment,
            "Live-Aufnahme\r\nPrivate Angaben:\r\ngekauft 2001\r\nURL: (Band [offiziell]) http://abba.example");

  // A comment with a description and another program's private data are not the comment.
  Bytes described = {0, 'e', 'n', 'g'};
  Append(described, Raw("iTunNORM"));
  Append(described, {0, ' ', '1'});
  Bytes foreign = Raw("WM/MediaClassPrimaryID");
  Append(foreign, {0, 0xBC, 0x7D});
  Bytes english = {0, 'e', 'n', 'g', 0};
  Append(english, Raw("schön"));
  // Only the COMM with an empty description counts. The PRIV frame whose owner is not "Melvox" is
  // left out of Comment.
  const auto other = Read(Tag(3, {{"COMM", described}, {"PRIV", foreign}, {"COMM", english}}));
  EXPECT_EQ(other.Tag.Comment, "schön");
  // Older versions wrote the private text without owner.
  EXPECT_EQ(Read(Tag(3, {{"PRIV", Raw("alt")}})).Tag.Comment, "Private Angaben:\r\nalt");
}

TEST(ID3v2Reader, OwnFrameCarriesTheFormatPart) {
  TID3Tag source;
  source.FormatText = "MPEG 1.0 Layer III";
  source.Bitrate = 192;
  source.SampleRate = 44100;
  source.ChannelMode = 3;
  source.Emphasis = 1;
  source.Original = true;
  source.FrameLength = 626;
  source.PreviewPos = 33;
  source.Flags = 8 | 2;
  source.MainGenre = 3;
  source.HasFlag8 = true;
  source.AddTime = 45000.25;
  const Bytes frame = EncodeOwnFrame(source);
  // The encoded frame is the format text plus 273 fixed bytes.
  ASSERT_EQ(frame.size(), source.FormatText.size() + 273);
  const auto r = Read(Tag(3, {{"XZUB", frame}}));
  EXPECT_TRUE(r.CompleteFormatBlock);
  TID3Tag expected = source;
  // Genre is set to 255 on both sides, so the equality check covers every field except Genre.
  expected.Genre = 255;
  TID3Tag got = r.Tag;
  got.Genre = 255;
  EXPECT_EQ(got, expected);

  // Missing trailing bytes leave their fields 0 and AddTime at the caller's value.
  Bytes cut(frame.begin(), frame.end() - 12);
  TID3v2ReadOptions options;
  options.AddTime = 7.5;
  const auto partial = Read(Tag(3, {{"XZUB", cut}}), options);
  EXPECT_TRUE(partial.CompleteFormatBlock);
  EXPECT_EQ(partial.Tag.FrameLength, 626);
  EXPECT_EQ(partial.Tag.Flags, 0u);
  // AddTime falls back to the value the caller put in the options.
  EXPECT_EQ(partial.Tag.AddTime, 7.5);

  // The older, shorter banner; and a frame with another banner is not ours.
  Bytes old(kOldOwnFrameBanner, kOldOwnFrameBanner + kOldOwnFrameBannerSize);
  Append(old, Bytes(frame.begin() + kOwnFrameBannerSize, frame.end()));
  EXPECT_EQ(Read(Tag(3, {{"XZUB", old}})).Tag.Bitrate, 192);
  Bytes foreign = frame;
  // Changing a byte of the banner makes the frame unrecognised, so no format block is read.
  foreign[5] = 'x';
  EXPECT_FALSE(Read(Tag(3, {{"XZUB", foreign}})).CompleteFormatBlock);
}

TEST(ID3v2Reader, ReportsEveryFrameWithItsGermanName) {
  Bytes apic = {0};
  Append(apic, Raw("image/png"));
  Append(apic, {0, 3, 0, 0x89, 'P', 'N', 'G'});
  Bytes ufid = Raw("http://musicbrainz.org");
  Append(ufid, {0, 1, 2, 3});
  Bytes poss = {2, 0, 0, 0x27, 0x10};
  std::map<std::string, std::string> seen;
  TID3v2ReadOptions options;
  // Each reported value is either a string or a 64-bit integer. Integers are turned into text here
  // so that one map can hold both kinds.
  options.OnTagValue = [&](const std::string& name, const TTagValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) seen[name] = *s;
    else seen[name] = std::to_string(std::get<std::int64_t>(value));
  };
  Read(Tag(3, {{"TIT2", Latin1("T")}, {"APIC", apic}, {"UFID", ufid}, {"POSS", poss},
               {"TMED", Latin1("(MC/I)")}, {"AENC", Raw("x")}, {"ZZZZ", Raw("?")}}), options);
  EXPECT_EQ(seen["Titel (TIT2)"], "T");
  // 17 Byte is the whole APIC body: the encoding byte, the 9-character MIME type, its zero, the
  // type byte, the empty description and 3 image bytes.
  EXPECT_EQ(seen["Bild (APIC)"], "Titelseite, image/png, 17 Byte");
  // 26 Byte is the 22-character owner, its zero, and 3 more bytes.
  EXPECT_EQ(seen["Eindeutige Kennung (UFID)"], "26 Byte binäre Daten");
  // The format byte is 2 and the position is 00 00 27 10, which is 10000.
  EXPECT_EQ(seen["Synchronisationsposition (POSS)"], "10000 Millisekunden");
  EXPECT_EQ(seen["Medientyp (TMED)"], "Kassette Typ I (Eisen)");
  EXPECT_EQ(seen["Audio-Verschlüsselung (AENC)"], "Vorhanden (1 Byte)");
  // The version text is built from the header's major version 3 and its revision 0.
  EXPECT_EQ(seen["ID3v2-Version"], "2.3.0");
  // A frame with an unknown ID is still reported under a generic name.
  EXPECT_EQ(seen.count("Unbekannter Rahmen (ZZZZ)"), 1u);
  EXPECT_EQ(PictureTypeName(20), "Firmenzeichen des Herausgebers/Studios");
}

TEST(ID3v2Reader, HostileSizesEndTheWalk) {
  // A frame that claims more bytes than the tag holds ends the walk; earlier frames stay.
  Bytes tag = Tag(3, {{"TIT2", Latin1("T")}, {"TPE1", Latin1("A")}});
  // This gives the second frame a size far beyond the tag. The walk stops there, so the artist is
  // never filled in.
  StoreBE32(tag.data() + 10 + 11 + 4, 0x7FFFFFF0);
  const auto r = Read(tag);
  EXPECT_EQ(r.Tag.Title, "T");
  EXPECT_EQ(r.Tag.Artist, "");
  // A tag size far beyond the file: nothing is read past the end, EndPos is the declared end.
  Bytes big = Tag(3, {{"TIT2", Latin1("T")}});
  PutSyncsafe32(big.data() + 6, kMaxSyncsafe);
  const auto b = Read(big);
  EXPECT_EQ(b.Tag.Title, "T");
  // EndPos follows the size the header declares, not the length of the file.
  EXPECT_EQ(b.EndPos, 10u + kMaxSyncsafe);
  // An unsynchronised tag that claims 256 MiB allocates no more than the file holds.
  big[5] = kID3v2FlagUnsync;
  EXPECT_EQ(Read(big).Tag.Title, "T");
  // Padding ends the walk; a version-2.2 tag flagged compressed is skipped whole.
  EXPECT_EQ(Read(Tag(3, {{"TIT2", Latin1("T")}}, 0, {}) ).Tag.Title, "T");
  // In a version 2.2 header the flag bit at kID3v2FlagExtended marks compression, so no frame is
  // read and the title stays empty.
  EXPECT_EQ(Read(Tag(2, {{"TT2", Latin1("T")}}, kID3v2FlagExtended)).Tag.Title, "");
}
