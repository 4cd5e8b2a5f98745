/*
 * Tests the text corrections applied to artist and title, and the splitting of "artist - title"
 * texts. The rules checked are separator order, dropped number groups, an artist repeated in the
 * title, junk texts, compilation artists and leading track numbers. Also checked are underscores
 * and %20, and an album taken from the title when the folder names the artist. Corrected builds a
 * record from artist, title and track, then runs CorrectTagTexts with the given switches.
 */
#include <gtest/gtest.h>

#include "metadata/tagcorrections.h"

namespace {

// The parameter order differs from CorrectTagTexts, which takes fromName, file, folder, number and
// clean, so a new case must map its arguments carefully.
TID3Tag Corrected(std::string artist, std::string title, bool fromName = false, bool clean = true,
                  bool number = false, bool folder = false, std::uint8_t track = 0,
                  std::string_view file = "/music/Misc/x.mp3") {
  TID3Tag t;
  t.Artist = std::move(artist);
  t.Title = std::move(title);
  t.Track = track;
  CorrectTagTexts(t, fromName, file, folder, number, clean);
  return t;
}

}  // namespace

TEST(SplitArtistTitle, SeparatorsInOrderAndNumberGroups) {
  std::string a, t;
  // Trims the outer spaces and drops the trailing "(1974)" group.
  ASSERT_TRUE(SplitArtistTitle(" Abba - Waterloo (1974) ", a, t));
  EXPECT_EQ(a, "Abba");
  EXPECT_EQ(t, "Waterloo");
  // " - " is found before the slash inside "AC/DC", and "(Live)" is kept because it holds no
  // number.
  ASSERT_TRUE(SplitArtistTitle("AC/DC - Hells Bells (Live)", a, t));
  EXPECT_EQ(a, "AC/DC");
  EXPECT_EQ(t, "Hells Bells (Live)");
  // A bare "-" is taken before " / ", splitting inside "Jay-Z".
  ASSERT_TRUE(SplitArtistTitle("Jay-Z / Song", a, t));
  EXPECT_EQ(a, "Jay");
  EXPECT_EQ(t, "Z / Song");
  // "(1.2)" counts as a number group and is dropped.
  ASSERT_TRUE(SplitArtistTitle("A / B (1.2)", a, t));
  EXPECT_EQ(t, "B");
  EXPECT_FALSE(SplitArtistTitle("Waterloo", a, t));
}

TEST(CorrectTagTexts, ArtistRepeatedInTitle) {
  EXPECT_EQ(Corrected("Abba", "Abba - Waterloo").Title, "Waterloo");
  // The match ignores case, and a slash also counts as separator.
  EXPECT_EQ(Corrected("abba", "ABBA/Waterloo").Title, "Waterloo");
  // The artist must be followed by a separator, not merely begin the title.
  EXPECT_EQ(Corrected("Abba", "Abbacadabra").Title, "Abbacadabra");
  EXPECT_EQ(Corrected("Abba", "Abba -").Title, "Abba -");  // too short to cut
  // Case folding covers umlauts: "Ärzte" matches "ärzte".
  EXPECT_EQ(Corrected("Ärzte", "ärzte - Schrei").Title, "Schrei");
  // A one-letter artist is not cut from the title.
  EXPECT_EQ(Corrected("A", "A - B").Title, "A - B");
}

TEST(CorrectTagTexts, JunkTextsOnlyForTagsWithCleanOption) {
  // A placeholder title is cleared only when the texts come from a tag (fromName false) and clean
  // is on.
  EXPECT_EQ(Corrected("Abba", "Track 01").Title, "");
  EXPECT_EQ(Corrected("Abba", "Track 01", true).Title, "Track 01");
  EXPECT_EQ(Corrected("Abba", "Track 01", false, false).Title, "Track 01");
  EXPECT_EQ(Corrected("Abba", "Get it at WWW.example.com").Title, "");
  EXPECT_EQ(Corrected("upped by me", "Waterloo").Artist, "");
  EXPECT_EQ(Corrected("Artist", "Title").Artist, "");
  EXPECT_EQ(Corrected("Artist", "Title").Title, "");
  // "Uppercut" starts with "Up" but is kept; only the full "upped by" phrase clears the artist.
  EXPECT_EQ(Corrected("Uppercut", "Waterloo").Artist, "Uppercut");
}

TEST(CorrectTagTexts, Compilations) {
  // A compilation artist is replaced by splitting the title.
  const TID3Tag t = Corrected("Various Artists", "Abba - Waterloo");
  EXPECT_EQ(t.Artist, "Abba");
  EXPECT_EQ(t.Title, "Waterloo");
  EXPECT_EQ(Corrected("Various Artist", "Abba - Waterloo").Artist, "Abba");
  // The split also happens when artist and title are swapped.
  const TID3Tag swapped = Corrected("Abba - Waterloo", "various artists");
  EXPECT_EQ(swapped.Artist, "Abba");
  EXPECT_EQ(swapped.Title, "Waterloo");
  EXPECT_EQ(Corrected("Various Artists", "Abba - Waterloo", false, false).Artist, "Various Artists");
}

TEST(CorrectTagTexts, LeadingNumbers) {
  // With the number switch on and track 0, the "(07)" prefix sets track 7 and is removed.
  TID3Tag t = Corrected("Abba", "(07) Waterloo", false, true, true);
  EXPECT_EQ(t.Track, 7);
  EXPECT_EQ(t.Title, "Waterloo");
  // An existing track 3 is kept, but the prefix is still removed.
  t = Corrected("Abba", "(07) Waterloo", false, true, true, false, 3);
  EXPECT_EQ(t.Track, 3);
  EXPECT_EQ(t.Title, "Waterloo");
  // A leading number is also taken from the artist.
  t = Corrected("05 Abba", "Waterloo", false, true, true);
  EXPECT_EQ(t.Artist, "Abba");
  EXPECT_EQ(t.Track, 5);
  EXPECT_EQ(Corrected("Abba", "(07) Waterloo", false, true, false).Title, "(07) Waterloo");
  t = Corrected("Prince", "1999 Party", false, true, true);  // too big for a track number
  EXPECT_EQ(t.Track, 0);
  EXPECT_EQ(t.Title, "Party");
}

TEST(CorrectTagTexts, Separators) {
  // Underscores become spaces only in a text without spaces.
  EXPECT_EQ(Corrected("A", "My_Song").Title, "My Song");
  EXPECT_EQ(Corrected("A", "My_Song Two").Title, "My_Song Two");
  EXPECT_EQ(Corrected("Die%20Band", "x").Artist, "Die Band");
}

TEST(CorrectTagTexts, AlbumInTitle) {
  // The folder "Abba" equals the artist, so the part before " - " becomes the album.
  TID3Tag t = Corrected("Abba", "Gold - Waterloo", false, true, false, false, 0, "/music/Abba/x.mp3");
  EXPECT_EQ(t.Album, "Gold");
  EXPECT_EQ(t.Title, "Waterloo");
  // Under the folder "Misc" the title stays as is, so no album is set.
  t = Corrected("Abba", "Gold - Waterloo");
  EXPECT_EQ(t.Album, "");
  // With the folder switch, three parts give the middle one as album and the last as title.
  t = Corrected("Abba", "Gold - Best - Waterloo", false, true, false, true);
  EXPECT_EQ(t.Album, "Best");
  EXPECT_EQ(t.Title, "Waterloo");
}
