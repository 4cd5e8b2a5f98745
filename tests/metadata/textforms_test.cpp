/*
 * Pins the text forms of tag values to fixed pairs of input and expected output: rates, modes,
 * MPEG flags, lengths, years, format names from file extensions, and ID3 genres with their sorted
 * list and main genres. Each test builds its own values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "metadata/genres.h"
#include "metadata/textforms.h"

TEST(TextForms, FormatValues) {
  EXPECT_EQ(BitrateToStr(128), "128 KBit/s");
  EXPECT_EQ(BitrateToStr(0), "??? KBit/s");
  // The rates round differently: 44100 keeps one decimal, 11025 none, 96000 and 12000 two, so a
  // rounding change must keep all four.
  EXPECT_EQ(SampleRateToStr(44100), "44.1 kHz");
  EXPECT_EQ(SampleRateToStr(11025), "11 kHz");
  EXPECT_EQ(SampleRateToStr(0), "?? kHz");
  EXPECT_EQ(SampleRateToStr(96000), "96.00 kHz");
  EXPECT_EQ(SampleRateToStr(12000), "12.00 kHz");
  EXPECT_EQ(ChannelModeToStr(3), "Joint Stereo");
  EXPECT_EQ(ChannelModeToStr(0), "Mono/Stereo");
  EXPECT_EQ(ChannelModeToStr(8), "Mono/Stereo");
  EXPECT_EQ(EmphasisToStr(4), "CITT j.17");
  EXPECT_EQ(EmphasisToStr(2), "Unbekannt");
}

TEST(TextForms, MpegFlags) {
  TID3Tag t;
  EXPECT_EQ(MpegFlagsToStr(t), "");
  t.Original = true;
  EXPECT_EQ(MpegFlagsToStr(t), "Original");
  // Padding is set but not listed, and the list order is fixed rather than the order of
  // assignment.
  t.PrivateBit = t.CRCProtected = t.Copyrighted = t.Padding = true;
  EXPECT_EQ(MpegFlagsToStr(t), "Private, Error P. (CRC), Copyrighted, Original");
}

TEST(TextForms, Lengths) {
  EXPECT_EQ(LenthToStr(59, false), "59 s");
  EXPECT_EQ(LenthToStr(59, true), "0:59");
  EXPECT_EQ(LenthToStr(60, false), "1:00");
  // 3725 s is 3600 + 120 + 5, so 1:02:05; 65535 is 64800 + 720 + 15, so 18:12:15.
  EXPECT_EQ(LenthToStr(3725, false), "1:02:05");
  EXPECT_EQ(LenthToStr(65535, true), "18:12:15");
}

TEST(TextForms, Years) {
  EXPECT_EQ(YearToInt("99"), 99);
  // With two digits, 05 and 20 become 20xx and 21 becomes 1921, while 99 and a lone 0 stay as
  // given.
  EXPECT_EQ(YearToInt("05"), 2005);
  EXPECT_EQ(YearToInt("20"), 2020);
  EXPECT_EQ(YearToInt("21"), 1921);
  EXPECT_EQ(YearToInt("0"), 0);
  EXPECT_EQ(YearToInt("1974"), 1974);
  EXPECT_EQ(YearToInt(" 1974 "), 1974);
  EXPECT_EQ(YearToInt("abc"), 0);
  EXPECT_EQ(YearToInt("19x4"), 0);
  EXPECT_EQ(YearToInt(""), 0);
  EXPECT_EQ(YearToInt("99999999999"), 0);
}

TEST(TextForms, FormatFromExtension) {
  TID3Tag t;
  t.FormatText = "keep";
  for (auto [name, text] : {std::pair{"/a/b.WAV", "Wave"}, {"/a/b.wma", "Windows Media Audio"},
                            {"/a/b.voc", "VOC Soundfile"}, {"/a/b.avi", "Video (AVI)"},
                            {"/a/b.mpeg", "Video (MPG)"}, {"/a/b.mid", "Midi Soundfile"},
                            {"/a/b.mod", "MOD Soundfile"}, {"/a.wav/b.mp3", "keep"}}) {
    t.FileName = name;
    // Reset each round so a miss shows as keep; .WAV shows that case is ignored, and the last case
    // shows that a folder's extension is not used.
    t.FormatText = "keep";
    FormatFromExtension(t);
    EXPECT_EQ(t.FormatText, text) << name;
  }
}

TEST(Genres, NamesByNumber) {
  EXPECT_EQ(GenreToStr(255), "Undefiniert");
  // Numbers outside the 0 to 147 table, apart from 255, are unknown.
  EXPECT_EQ(GenreToStr(148), "Unbekannt");
  EXPECT_EQ(GenreToStr(-1), "Unbekannt");
  EXPECT_EQ(GenreToStr(40), "Alt. Rock");
  EXPECT_EQ(GenreToStr(0), "Blues");
  EXPECT_EQ(GenreToStr(147), "Synthpop");
}

TEST(Genres, SortedByNameIgnoringCaseAndHyphens) {
  const auto list = ID3GenresByName();
  ASSERT_EQ(list.size(), 148u);
  EXPECT_EQ(list.front().Name, "A Cappella");
  EXPECT_EQ(list.front().Number, 123);
  EXPECT_EQ(list.back().Name, "Vocal");
  auto index = [&](std::string_view name) {
    return std::find_if(list.begin(), list.end(), [&](const TID3GenreEntry& e) { return e.Name == name; }) -
           list.begin();
  };
  // Ignoring case and hyphens, jpop follows jazz+funk, '/' sorts before 'f', and eurodance comes
  // before eurohouse.
  EXPECT_EQ(index("JPop"), index("Jazz+Funk") + 1);
  EXPECT_LT(index("Pop/Funk"), index("Pop-Folk"));
  EXPECT_LT(index("Eurodance"), index("Euro-House"));
  std::set<int> numbers;
  for (const auto& e : list) {
    numbers.insert(e.Number);
    EXPECT_EQ(GenreToStr(e.Number), e.Name);
  }
  EXPECT_EQ(numbers.size(), 148u);
}

TEST(Genres, MainGenres) {
  // The top bit is ignored: 130 is main genre 2, 131 main genre 3.
  EXPECT_EQ(MainGenreName(130), "Comedy");
  EXPECT_EQ(MainGenreName(131), "German Rock");
  EXPECT_EQ(MainGenreName(25), "Unbekannt");
  EXPECT_EQ(MainGenreName(0), "Unbekannt");
  EXPECT_EQ(MainGenreShortName(4), "Jzz/Bls/Lat/Reg");
  EXPECT_EQ(MainGenreAbbreviation(18), "H-H");
  EXPECT_EQ(MainGenreToID3Genre(12), 23);
  // 140 matches 12 because the top bit is dropped; 20 and 0 give 255, while 19 is still mapped.
  EXPECT_EQ(MainGenreToID3Genre(140), 23);
  EXPECT_EQ(MainGenreToID3Genre(0), 255);
  EXPECT_EQ(MainGenreToID3Genre(20), 255);
  EXPECT_EQ(MainGenreName(19), "Classic");
  EXPECT_EQ(MainGenreToID3Genre(19), 32);
}
