/*
 * Checks the text helpers: decoding stored 8-bit strings under a settable legacy code page, UTF-8
 * validation, UTF-16 and UTF-32 conversion, byte-limited cutting, trimming, case mapping and
 * case-insensitive search. The legacy code page is process-wide state read by DecodeStored8Bit, so
 * tests that change it do so through CodePageGuard, which restores the previous page when its
 * scope ends. A test that leaked a page would change the results of later tests, the default check
 * among them.
 */
#include "toolsapi/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sets the legacy code page for one test and restores the previous one.
class CodePageGuard {
 public:
  // Saves the current page before setting the new one, so the destructor puts back whatever was
  // active, even when guards nest.
  explicit CodePageGuard(TLegacyCodePage cp) : saved_(LegacyCodePage()) { SetLegacyCodePage(cp); }
  ~CodePageGuard() { SetLegacyCodePage(saved_); }
  CodePageGuard(const CodePageGuard&) = delete;
  CodePageGuard& operator=(const CodePageGuard&) = delete;

 private:
  TLegacyCodePage saved_;
};

// Mixes Latin letters with diacritics, a dash, an emoji, Cyrillic and Greek, so one string holds
// two-, three- and four-byte sequences.
const std::string kMixed = "Motörhead – Ace of Spades 🎵 Кино Ωμέγα";

}  // namespace

// Runs with no guard, so it relies on no earlier test leaving another page set.
TEST(Stored8BitText, LegacyCodePageDefaultsToWindows1252) {
  EXPECT_EQ(LegacyCodePage(), TLegacyCodePage::cp1252);
}

TEST(Stored8BitText, DecodesLegacyBytesWithTheSetCodePage) {
  // Bytes that are not valid UTF-8 are read with the current legacy page, here the default.
  EXPECT_EQ(DecodeStored8Bit("Mot\xF6rhead"), "Motörhead");
  EXPECT_EQ(DecodeStored8Bit("\x80 5"), "€ 5");
  {
    CodePageGuard guard(TLegacyCodePage::cp1250);
    EXPECT_EQ(DecodeStored8Bit("Dvo\xF8\xE1k"), "Dvořák");
    EXPECT_EQ(DecodeStored8Bit("\x8A\xB9\x9F"), "Šąź");
  }
  {
    CodePageGuard guard(TLegacyCodePage::cp1251);
    EXPECT_EQ(DecodeStored8Bit("\xCA\xE8\xED\xEE \xA8\xFF \xB9"), "Кино Ёя №");
  }
  {
    CodePageGuard guard(TLegacyCodePage::iso8859_1);
    // Under ISO-8859-1 each byte maps to the code point of the same value, so 0x80 becomes U+0080
    // in two UTF-8 bytes, not the currency sign it gives under Windows-1252.
    EXPECT_EQ(DecodeStored8Bit("\x80\xF6"), "\xC2\x80ö");
  }
  // The same bytes under Windows-1252 give other letters.
  EXPECT_EQ(DecodeStored8Bit("Dvo\xF8\xE1k"), "Dvoøák");
}

// Valid UTF-8 containing non-ASCII is kept as it is under every page; ASCII and the empty string
// read the same in UTF-8 and in every listed page.
TEST(Stored8BitText, TakesValidUtf8WithNonAsciiAsUtf8UnderEveryCodePage) {
  for (const auto cp : {TLegacyCodePage::cp1252, TLegacyCodePage::cp1250,
                        TLegacyCodePage::cp1251, TLegacyCodePage::iso8859_1}) {
    CodePageGuard guard(cp);
    EXPECT_EQ(DecodeStored8Bit(kMixed), kMixed);
    EXPECT_EQ(DecodeStored8Bit("Abba"), "Abba");
    EXPECT_EQ(DecodeStored8Bit(""), "");
  }
}

TEST(Stored8BitText, EveryByteOfEveryCodePageRoundTrips) {
  std::string all;
  // Holds all 256 byte values in order, so the round trip covers every entry of each page.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const auto cp : {TLegacyCodePage::cp1252, TLegacyCodePage::cp1250,
                        TLegacyCodePage::cp1251, TLegacyCodePage::iso8859_1}) {
    const std::string utf8 = CodePageToUtf8(all, cp);
    EXPECT_TRUE(IsValidUtf8(utf8));
    // Each byte becomes exactly one character, so the UTF-8 text has 256 code points, undefined
    // Windows-1252 bytes included.
    EXPECT_EQ(Utf8Length(utf8), 256u);
    EXPECT_EQ(Utf8ToCodePage(utf8, cp), all);
  }
  // Windows-1252 leaves five bytes undefined: they are the C1 controls.
  for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    // Each of these bytes decodes to the code point of equal value, which is what lets it convert
    // back to the same byte.
    EXPECT_EQ(Utf8ToUtf32(CodePageToUtf8(std::string(1, static_cast<char>(b)),
                                         TLegacyCodePage::cp1252)),
              std::u32string(1, b));
  }
  EXPECT_EQ(CodePageToUtf8("\x9F\x8C\x99", TLegacyCodePage::cp1252), "ŸŒ™");
}

TEST(Stored8BitText, CharactersMissingFromTheCodePageBecomeTheReplacement) {
  // 'ř' has no byte in Windows-1252, so it becomes the default '?', while 'á' keeps its byte;
  // under Windows-1250 both letters have bytes.
  EXPECT_EQ(Utf8ToCodePage("Dvořák", TLegacyCodePage::cp1252), "Dvo?\xE1k");
  EXPECT_EQ(Utf8ToCodePage("Dvořák", TLegacyCodePage::cp1250), "Dvo\xF8\xE1k");
  // The third argument replaces the default '?': each CJK character and the emoji become one '#',
  // and the space stays.
  EXPECT_EQ(Utf8ToCodePage("日本 🎵", TLegacyCodePage::cp1251, '#'), "## #");
  EXPECT_EQ(Utf8ToCodePage("€", TLegacyCodePage::iso8859_1), "?");
  // ÿ is U+00FF, the last Latin-1 code point, so it passes; € and ř lie above U+00FF.
  EXPECT_TRUE(IsLatin1Representable("Motörhead ÿ"));
  EXPECT_FALSE(IsLatin1Representable("Motörhead €"));
  EXPECT_FALSE(IsLatin1Representable("Dvořák"));
}

TEST(Utf8Validation, RejectsMalformedSequences) {
  EXPECT_TRUE(IsValidUtf8(kMixed));
  // An embedded zero byte is valid UTF-8; the explicit length keeps it in the string.
  EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)));
  EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));        // U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));               // overlong NUL
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\xAF"));           // overlong "/"
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));           // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));       // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));               // truncated
  EXPECT_FALSE(IsValidUtf8("\x80"));                   // stray continuation
  // 0xFE and 0xFF never occur in UTF-8 at all.
  EXPECT_FALSE(IsValidUtf8("\xFE\xFF"));
  EXPECT_TRUE(IsAscii("Abba 123"));
  EXPECT_FALSE(IsAscii("Ä"));
}

TEST(Utf16, KnownBytesWithSurrogatePairs) {
  // 'A' then the emoji as a surrogate pair, in each byte order; the false argument below means no
  // byte-order mark is written.
  const Bytes le = {0x41, 0x00, 0x3C, 0xD8, 0xB5, 0xDF};
  const Bytes be = {0x00, 0x41, 0xD8, 0x3C, 0xDF, 0xB5};
  EXPECT_EQ(Utf8ToUtf16("A🎵", TUtf16Order::LittleEndian, false), le);
  EXPECT_EQ(Utf8ToUtf16("A🎵", TUtf16Order::BigEndian, false), be);
  EXPECT_EQ(Utf16ToUtf8(le, TUtf16Order::LittleEndian), "A🎵");
  EXPECT_EQ(Utf16ToUtf8(be, TUtf16Order::BigEndian), "A🎵");
  const Bytes leBom = Utf8ToUtf16("A", TUtf16Order::LittleEndian, true);
  const Bytes beBom = Utf8ToUtf16("A", TUtf16Order::BigEndian, true);
  EXPECT_EQ(leBom, (Bytes{0xFF, 0xFE, 0x41, 0x00}));
  EXPECT_EQ(beBom, (Bytes{0xFE, 0xFF, 0x00, 0x41}));
}

TEST(Utf16, RoundTripsInBothOrdersWithAndWithoutBom) {
  for (const auto order : {TUtf16Order::LittleEndian, TUtf16Order::BigEndian}) {
    const auto other =
        order == TUtf16Order::LittleEndian ? TUtf16Order::BigEndian : TUtf16Order::LittleEndian;
    // The plain decoder is told the order, since without a mark nothing in the bytes says which
    // one it is.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(kMixed, order, false), order), kMixed);
    // The byte-order mark wins over the fallback.
    EXPECT_EQ(Utf16WithBomToUtf8(Utf8ToUtf16(kMixed, order, true), other), kMixed);
    // Without a mark the second argument is the order used, so passing the right one decodes
    // correctly.
    EXPECT_EQ(Utf16WithBomToUtf8(Utf8ToUtf16(kMixed, order, false), order), kMixed);
  }
}

TEST(Utf16, DamagedInputGivesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Odd byte count: the last byte is ignored.
  EXPECT_EQ(Utf16ToUtf8(Bytes{0x41, 0x00, 0x42}, TUtf16Order::LittleEndian), "A");
  // One byte is too short for a mark or a code unit, and a lone mark leaves no text, so both give
  // the empty string.
  EXPECT_EQ(Utf16WithBomToUtf8(Bytes{0xFF}), "");
  EXPECT_EQ(Utf16WithBomToUtf8(Bytes{0xFF, 0xFE}), "");
  // High surrogate followed by a normal character, or at the end; lone low surrogate.
  EXPECT_EQ(Utf16ToUtf8(Bytes{0x00, 0xD8, 0x41, 0x00}, TUtf16Order::LittleEndian), fffd + "A");
  EXPECT_EQ(Utf16ToUtf8(Bytes{0x41, 0x00, 0x00, 0xD8}, TUtf16Order::LittleEndian), "A" + fffd);
  // The lone low surrogate becomes U+FFFD, then the following high-low pair combines into U+10000.
  EXPECT_EQ(Utf16ToUtf8(Bytes{0x00, 0xDC, 0x00, 0xD8, 0x00, 0xDC}, TUtf16Order::LittleEndian),
            fffd + "\xF0\x90\x80\x80");
  // Text ends at U+0000.
  EXPECT_EQ(Utf16ToUtf8(Bytes{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, TUtf16Order::LittleEndian), "A");
}

TEST(Utf32, ConvertsBothWaysAndReadsInvalidBytesAsWindows1252) {
  EXPECT_EQ(Utf8ToUtf32("Aö🎵"), (std::u32string{U'A', U'ö', U'🎵'}));
  EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(kMixed)), kMixed);
  // Each invalid byte is read on its own as Windows-1252: 0x80 and 0xF6 give € and ö, and the
  // truncated sequence 0xE2 0x82 falls back to two single characters.
  EXPECT_EQ(Utf8ToUtf32("a\x80\xF6\xE2\x82"), (std::u32string{U'a', U'€', U'ö', U'â', U'‚'}));
  // Surrogates and values above U+10FFFF cannot be encoded, so each becomes U+FFFD.
  EXPECT_EQ(Utf32ToUtf8(std::u32string{0xD800, 0x110000, U'x'}), "\xEF\xBF\xBD\xEF\xBF\xBDx");
  EXPECT_EQ(Utf8Length(kMixed), Utf8ToUtf32(kMixed).size());
  // Counts code points, not bytes: ř and á take two bytes each, so 8 bytes give 6.
  EXPECT_EQ(Utf8Length("Dvořák"), 6u);
}

TEST(Utf8Cutting, NeverCutsInsideASequence) {
  // ö takes bytes 3 and 4, so a limit of 4 would split it and the cut stops at 3 bytes; at 5 it
  // fits whole.
  EXPECT_EQ(CutUtf8Bytes("Motörhead", 4), "Mot");
  EXPECT_EQ(CutUtf8Bytes("Motörhead", 5), "Motö");
  // The emoji needs four bytes, so a limit of three leaves nothing.
  EXPECT_EQ(CutUtf8Bytes("🎵", 3), "");
  EXPECT_EQ(CutUtf8Bytes("abc", 30), "abc");
  // Tries every limit from 0 to the full length and checks that each cut is a valid prefix within
  // the limit and as long as possible.
  for (std::size_t max = 0; max <= kMixed.size(); ++max) {
    const std::string cut = CutUtf8Bytes(kMixed, max);
    ASSERT_LE(cut.size(), max);
    ASSERT_TRUE(IsValidUtf8(cut)) << max;
    ASSERT_EQ(kMixed.compare(0, cut.size(), cut), 0);
    // Nothing more fits: the next character would pass the limit.
    if (cut.size() < kMixed.size()) {
      std::size_t next = cut.size();
      // NextUtf8Char moves next past one character, so next becomes the end offset of the first
      // character left out.
      NextUtf8Char(kMixed, next);
      EXPECT_GT(next, max);
    }
  }
  // LeftChars counts characters, so two Cyrillic letters give four bytes and the emoji counts as
  // one.
  EXPECT_EQ(LeftChars("Кино", 2), "Ки");
  EXPECT_EQ(LeftChars("Кино", 9), "Кино");
  EXPECT_EQ(LeftChars("a🎵b", 2), "a🎵");
}

TEST(Trimming, RemovesSpacesAndControlCharactersOnly) {
  // Tab, CR, LF and other control bytes such as 0x01 are trimmed along with spaces.
  EXPECT_EQ(Trim(" \t\x01 Abba \r\n"), "Abba");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is text
}

TEST(CaseMapping, MapsLatinGreekAndCyrillic) {
  EXPECT_EQ(LowerCase("MOTÖRHEAD & ŁÓDŹ"), "motörhead & łódź");
  EXPECT_EQ(UpperCase("motörhead & łódź"), "MOTÖRHEAD & ŁÓDŹ");
  EXPECT_EQ(LowerCase("ΑΒΓ ΆΈΏ ΣΟΦΊΑ"), "αβγ άέώ σοφία");
  // Final sigma ς uppercases to Σ just as σ does.
  EXPECT_EQ(UpperCase("σοφίας"), "ΣΟΦΊΑΣ");
  EXPECT_EQ(LowerCase("КИНО ЁЖ ЄЇ"), "кино ёж єї");
  EXPECT_EQ(UpperCase("кино ёж єї"), "КИНО ЁЖ ЄЇ");
  // ß stays as it is in upper case, and ÿ maps to Ÿ, which lies outside Latin-1.
  EXPECT_EQ(UpperCase("straße ÿ"), "STRAßE Ÿ");
  EXPECT_EQ(LowerCase("ȘȚ İ 日本"), "șț i 日本");
  EXPECT_EQ(LowerCase("Mot\xD6rhead"), "motörhead");  // invalid byte read as Windows-1252
}

TEST(CaseMapping, UpperAndLowerAreInverseOnCasedLetters) {
  // Letters whose simple mappings are not each other's inverse by definition.
  const std::u32string exceptions = {0x0130, 0x01C5, 0x01C8, 0x01CB, 0x01F2, 0x1E9E};
  int cased = 0;
  // Walks every code point below U+2000 and, for each one that lowercases to something else,
  // checks that uppercasing the result gives it back.
  for (char32_t c = 0; c < 0x2000; ++c) {
    if (exceptions.find(c) != std::u32string::npos) continue;
    const char32_t lower = LowerChar(c);
    if (lower != c) {
      ++cased;
      EXPECT_EQ(UpperChar(lower), c) << std::hex << static_cast<unsigned>(c);
    }
  }
  // Fails a LowerChar that maps almost nothing, which would otherwise pass the loop trivially.
  EXPECT_GT(cased, 500);
}

TEST(CaseInsensitiveText, ComparesAndFindsAcrossScripts) {
  EXPECT_TRUE(SameTextI("MOTÖRHEAD", "motörhead"));
  EXPECT_TRUE(SameTextI("Кино", "КИНО"));
  EXPECT_FALSE(SameTextI("Abba", "Abbas"));
  EXPECT_TRUE(StartsTextI("Abba - Waterloo", "ABBA"));
  EXPECT_TRUE(StartsTextI("Ärzte", "ä"));
  EXPECT_FALSE(StartsTextI("Ab", "Abba"));
  // An empty prefix matches any text.
  EXPECT_TRUE(StartsTextI("x", ""));
  // Returns a byte offset: "Die " is 4 bytes, so the match starts at 4.
  EXPECT_EQ(FindTextI("Die Ärzte - Schrei", "ärzte"), 4u);
  // Ö takes two bytes, so "Ö und " spans 7 bytes and ä is found at offset 7.
  EXPECT_EQ(FindTextI("Ö und Ä", "ä"), 7u);
  EXPECT_EQ(FindTextI("abc", "d"), std::string::npos);
  EXPECT_TRUE(ContainsTextI("Get it at WWW.example.com", "www."));
  EXPECT_FALSE(ContainsTextI("Waterloo", "http:"));
}

TEST(ReplaceAll, ReplacesEveryOccurrence) {
  EXPECT_EQ(ReplaceAll("My%20Song%20", "%20", " "), "My Song ");
  // Inserted text is not scanned again, so each of the three a's becomes aa once, giving six.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  // An empty pattern leaves the text unchanged instead of inserting at every position.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}
