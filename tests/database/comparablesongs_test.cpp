/*
 * Tests FindComparableSongs, which scores songs against a chosen one by their lowercased "artist -
 * title" text and returns them with the highest scores first. It also tests ComparableRowText,
 * which formats one result as a percentage row. The fixture turns off renaming and adds songs by
 * path in its test folder with a chosen year, genre and length. The tests cover ordering, the
 * filters of each display type, agreement with a direct CompStr comparison under a minimum score,
 * and the cap on the number of entries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/database/comparablesongs.h"
#include "core/database/duplicates.h"
#include "dbtestutil.h"
#include "support/songnames.h"
#include "toolsapi/compstr.h"

namespace {

struct ComparableSongs : testing::Test, dbtest::TDbFixture {
  ComparableSongs() { db->SetRenameAndMoveMP3s(false); }
  void AddSong(const std::string& file, const std::string& artist, const std::string& title,
               const std::string& year = "", std::uint8_t genre = 1, std::uint16_t length = 200) {
    TID3Tag tag = dbtest::Song(dir.File(file), artist, title, genre, length);
    tag.Year = year;
    AddLoaded(tag);
  }
  // Returns a negative index when the path is not in the database.
  int IndexOf(const std::string& file) { return db->IndexOfFile(dir.File(file)); }
};

TEST_F(ComparableSongs, WithoutMinimumEverySongIsListedTheChosenOneFirst) {
  AddSong("a.mp3", "Band", "Morgenrot");
  AddSong("b.mp3", "BAND", "MORGENROT");
  AddSong("c.mp3", "Ganz", "Anders");
  AddSong("d.mp3", "Band", "Morgenrot live");
  const TID3Tag& chosen = db->Songs(IndexOf("a.mp3"));
  // With minimum 0, every song is returned, including the unrelated c.mp3.
  const auto entries = FindComparableSongs(*db, chosen, TCFDDisplayType::dtAll, 0, false);
  ASSERT_EQ(entries.size(), 4u);
  // The chosen song and its case-only variant: both 100 %.
  EXPECT_EQ(entries[0].Value, 100 * kComparableScale);
  EXPECT_EQ(entries[1].Value, 100 * kComparableScale);
  // A row starts with the whole percentage and ": ", followed by the song's "artist - title".
  EXPECT_EQ(ComparableRowText(entries[0], db->Songs(entries[0].Index)).substr(0, 6), "100%: ");
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const TComparableEntry& x, const TComparableEntry& y) { return x.Value > y.Value; }));
  // The unrelated song has the lowest score and comes last.
  EXPECT_EQ(db->Songs(entries.back().Index).FileName, dir.File("c.mp3"));
  EXPECT_EQ(ComparableRowText({0, 650 * 33}, chosen), "33%: Band - Morgenrot");
}

// The chosen song has year 1991, genre 3 and length 200. 1999 and 1995 fall in its decade group;
// 1989 does not. The artist match ignores case. Length 201 still counts as the same length, 500
// does not. With ignoreUnknown, d.mp3, the song with genre 0, is dropped.
TEST_F(ComparableSongs, CandidatesShareTheDisplayTypesKey) {
  AddSong("a.mp3", "Band", "Regen", "1991", 3, 200);
  AddSong("b.mp3", "band", "Regen", "1999", 3, 500);
  AddSong("c.mp3", "Band", "Regen", "1989", 4, 200);
  AddSong("d.mp3", "Andere", "Regen", "1995", 0, 201);
  const TID3Tag chosen = db->Songs(IndexOf("a.mp3"));
  const auto files = [&](TCFDDisplayType type, bool ignoreUnknown) {
    std::vector<std::string> out;
    for (const auto& e : FindComparableSongs(*db, chosen, type, 0, ignoreUnknown)) {
      // Strips the test folder from each path and sorts, so only the set of files is compared.
      out.push_back(db->Songs(e.Index).FileName.substr(dir.File("").size()));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(files(TCFDDisplayType::dtSameYear, false), (V{"a.mp3", "b.mp3", "d.mp3"}));  // one decade group
  EXPECT_EQ(files(TCFDDisplayType::dtSameArtist, false), (V{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_EQ(files(TCFDDisplayType::dtSameGenre, false), (V{"a.mp3", "b.mp3"}));
  EXPECT_EQ(files(TCFDDisplayType::dtSameLength, false), (V{"a.mp3", "c.mp3", "d.mp3"}));
  EXPECT_EQ(files(TCFDDisplayType::dtAll, true), (V{"a.mp3", "b.mp3", "c.mp3"}));
}

// The length bound skips CompStr but never a song that reaches the minimum.
TEST_F(ComparableSongs, MinimumGivesTheSongsOfThePlainComparison) {
  // 1500 names from a generator with the fixed seed 99, so every run checks the same data.
  const auto names = testsupport::TSongNameGenerator(99).Make(1500);
  for (std::size_t i = 0; i < names.size(); ++i) {
    AddSong("s" + std::to_string(i) + ".mp3", names[i].Artist, names[i].Title);
  }
  for (const int minimum : {20, 33, 50, 75}) {
    for (const int chosenIndex : {0, 700, 1499}) {
      const TID3Tag& chosen = db->Songs(chosenIndex);
      const std::string text = AsciiLower(chosen.Artist + " - " + chosen.Title);
      std::vector<int> expected;
      // The reference result is CompStr over every song, with no length bound.
      for (int i = 0; i < db->Count(); ++i) {
        const TID3Tag& t = db->Songs(i);
        if (CompStr(AsciiLower(t.Artist + " - " + t.Title), text) >= minimum) expected.push_back(i);
      }
      std::vector<int> found;
      // The search must return exactly the same set as the reference, for each minimum and for the
      // first, middle and last song.
      for (const auto& e : FindComparableSongs(*db, chosen, TCFDDisplayType::dtAll, minimum, false)) {
        found.push_back(e.Index);
      }
      std::sort(found.begin(), found.end());
      EXPECT_EQ(found, expected) << "minimum " << minimum << " song " << chosenIndex;
    }
  }
}

TEST_F(ComparableSongs, AtMostTheEntryLimit) {
  std::vector<TID3Tag> tags;
  // All songs share the artist and differ only in title number, so each scores above 0 and the
  // result is cut only by kMaxComparableEntries.
  for (int i = 0; i < kMaxComparableEntries + 100; ++i) {
    AddSong("s" + std::to_string(i) + ".mp3", "Band", "Song " + std::to_string(i));
  }
  const auto entries = FindComparableSongs(*db, db->Songs(0), TCFDDisplayType::dtAll, 0, false);
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(kMaxComparableEntries));
}

}  // namespace
