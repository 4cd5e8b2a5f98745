#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/database/duplicates.h"
#include "core/database/songkeys.h"
#include "dbtestutil.h"
#include "support/songnames.h"
#include "toolsapi/text.h"

namespace {

struct TCollection {
  std::vector<std::string> texts;
  std::vector<std::string> groups;
};

TCollection Build(const std::vector<testsupport::TSongName>& songs, bool withinArtists) {
  TCollection c;
  for (const auto& s : songs) {
    c.texts.push_back(AsciiLower(withinArtists ? s.Title : s.Artist + " - " + s.Title));
    if (withinArtists) c.groups.push_back(AsciiLower(s.Artist));
  }
  return c;
}

void ExpectSame(const std::vector<TDuplicatePair>& fast, const std::vector<TDuplicatePair>& naive) {
  ASSERT_EQ(fast.size(), naive.size());
  for (std::size_t k = 0; k < fast.size(); ++k) {
    EXPECT_EQ(fast[k].Song1, naive[k].Song1) << k;
    EXPECT_EQ(fast[k].Song2, naive[k].Song2) << k;
    EXPECT_EQ(fast[k].Value, naive[k].Value) << k;
  }
}

std::vector<int> All(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
  return v;
}

std::vector<int> EveryNth(int n, int step, int offset) {
  std::vector<int> v;
  for (int i = offset; i < n; i += step) v.push_back(i);
  return v;
}

// The fast finder lists exactly the plain loop's pairs, in its order, for all,
// marked and single songs, in both modes and with one and two threads.
TEST(DuplicateFinder, MatchesAllPairsLoopOnGeneratedCollection) {
  const auto songs = testsupport::TSongNameGenerator(17).Make(2000);
  for (const bool within : {false, true}) {
    const TCollection c = Build(songs, within);
    const TDuplicateFinder finder(c.texts, c.groups);
    const std::vector<std::vector<int>> sets = {All(2000), EveryNth(2000, 7, 3), {0}, {1999}, {1234}};
    for (const auto& compared : sets) {
      const auto naive = NaiveDuplicatePairs(c.texts, c.groups, compared);
      for (const int threads : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "within " << within << " set " << compared.size() << " threads " << threads);
        ExpectSame(finder.Search(compared, threads), naive);
      }
    }
    if (!within) {
      // The planted duplicates are found, and pruning keeps CompStr calls well below all pairs.
      EXPECT_GT(NaiveDuplicatePairs(c.texts, c.groups, All(2000)).size(), 300u);
      finder.Search(All(2000), 1);
      EXPECT_LT(finder.LastVerified(), 2000LL * 1999 / 2 / 4);
    }
  }
}

TEST(DuplicateFinder, MatchesAllPairsLoopOnLargeCollection) {
  const auto songs = testsupport::TSongNameGenerator(4711).Make(20000);
  {
    const TCollection c = Build(songs, true);
    const TDuplicateFinder finder(c.texts, c.groups);
    ExpectSame(finder.Search(All(20000), 2), NaiveDuplicatePairs(c.texts, c.groups, All(20000)));
  }
  const TCollection c = Build(songs, false);
  const TDuplicateFinder finder(c.texts, c.groups);
  const auto marked = EveryNth(20000, 97, 5);
  ExpectSame(finder.Search(marked, 2), NaiveDuplicatePairs(c.texts, c.groups, marked));
}

// Texts at the edges of the bounds: lengths at exactly 3/5, empty and one-character
// texts, a distance of exactly 40 percent, long texts beyond the byte counters.
TEST(DuplicateFinder, MatchesAllPairsLoopAtBoundEdges) {
  std::vector<std::string> texts = {"", "", "a", "b", "ab", "abcde", "abc", "abxde", "xyzde",
                                    "abcdefghij", "abcdef", "abcdefghijklmnop", "ghijabcdef",
                                    std::string(300, 'q'), std::string(200, 'q') + std::string(100, 'r'),
                                    std::string(180, 'q'), "ä", "ae", "дом", "дым", "夜の歌", "夜歌"};
  const std::vector<std::string> none;
  const TDuplicateFinder finder(texts, none);
  const auto all = All(static_cast<int>(texts.size()));
  const auto naive = NaiveDuplicatePairs(texts, none, all);
  ExpectSame(finder.Search(all, 1), naive);
  ExpectSame(finder.Search(all, 2), naive);
  // "abcde" / "abxde": one edit of five = 80; "abcde" / "abc": 60 exactly; the empty texts are equal.
  const auto has = [&](int a, int b) {
    return std::any_of(naive.begin(), naive.end(), [&](const TDuplicatePair& p) { return p.Song1 == a && p.Song2 == b; });
  };
  EXPECT_TRUE(has(0, 1));
  EXPECT_TRUE(has(5, 7));
  EXPECT_TRUE(has(5, 6));
  EXPECT_FALSE(has(5, 8));
}

// Texts over a four-letter alphabet (two of them multi-byte) with planted
// variants at about the threshold's distance: many pairs land just above,
// exactly at and just below 60, with lengths on both sides of one machine word
// and partners of different lengths side by side.
TEST(DuplicateFinder, MatchesAllPairsLoopNearTheThreshold) {
  std::mt19937 rng(99);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::u32string letters = U"abäя";
  std::vector<std::u32string> words;
  for (int k = 0; k < 300; ++k) {
    std::u32string w;
    for (int len = 1 + pick(80); len > 0; --len) w += letters[static_cast<std::size_t>(pick(4))];
    words.push_back(w);
    for (int v = 0; v < 3; ++v) {
      std::u32string x = w;
      const int edits = std::max(1, static_cast<int>(x.size()) * (30 + pick(20)) / 100);
      for (int e = 0; e < edits && !x.empty(); ++e) {
        const auto at = static_cast<std::size_t>(pick(static_cast<int>(x.size())));
        switch (pick(3)) {
          case 0: x[at] = letters[static_cast<std::size_t>(pick(4))]; break;
          case 1: x.erase(at, 1); break;
          default: x.insert(at, 1, letters[static_cast<std::size_t>(pick(4))]); break;
        }
      }
      words.push_back(x);
    }
  }
  std::vector<std::string> texts;
  for (const auto& w : words) texts.push_back(Utf32ToUtf8(w));
  const std::vector<std::string> none;
  const TDuplicateFinder finder(texts, none);
  const auto all = All(static_cast<int>(texts.size()));
  const auto naive = NaiveDuplicatePairs(texts, none, all);
  ExpectSame(finder.Search(all, 1), naive);
  ExpectSame(finder.Search(all, 2), naive);
  // The portable code (processors without AVX2) gives the same pairs.
  SetDuplicateVectorCode(false);
  ExpectSame(finder.Search(all, 2), naive);
  SetDuplicateVectorCode(true);
  const auto marked = EveryNth(static_cast<int>(texts.size()), 5, 2);
  ExpectSame(finder.Search(marked, 2), NaiveDuplicatePairs(texts, none, marked));
  // The collection does reach the edge: many listed pairs lie within two points of 60.
  int atEdge = 0;
  for (const auto& p : naive) atEdge += p.Value < 62;
  EXPECT_GT(atEdge, 50);
}

TEST(DuplicateFinder, CancelKeepsRowsOfSongsBefore) {
  const auto songs = testsupport::TSongNameGenerator(5).Make(600);
  const TCollection c = Build(songs, false);
  const TDuplicateFinder finder(c.texts, c.groups);
  const auto all = All(600);
  std::vector<int> reported;
  const auto rows = finder.Search(all, 2, [&](int k) {
    reported.push_back(k);
    return k == 300;
  });
  ASSERT_EQ(reported.size(), 301u);
  EXPECT_EQ(reported.back(), 300);
  // With all songs compared, songs 0..299 own exactly the plain loop's rows whose song 1 is below 300.
  auto naive = NaiveDuplicatePairs(c.texts, c.groups, all);
  naive.erase(std::remove_if(naive.begin(), naive.end(), [](const TDuplicatePair& p) { return p.Song1 >= 300; }),
              naive.end());
  EXPECT_FALSE(naive.empty());
  ExpectSame(rows, naive);
}

TEST(DuplicateTexts, ColumnsAndLengths) {
  EXPECT_EQ(SimilarityText(100.0), "100%");
  EXPECT_EQ(SimilarityText(60.0), " 60.0");
  EXPECT_EQ(SimilarityText(87.5), " 87.5");
  EXPECT_EQ(SongLengthText(0), "0 s");
  EXPECT_EQ(SongLengthText(59), "59 s");
  EXPECT_EQ(SongLengthText(60), "1:00");
  EXPECT_EQ(SongLengthText(3599), "59:59");
  EXPECT_EQ(SongLengthText(3725), "1:02:05");
  EXPECT_EQ(AsciiLower("ÄBC Дом XyZ"), "Äbc Дом xyz");
}

// ---- Through the database

struct DuplicateSearch : testing::Test, dbtest::TDbFixture {
  TMemorySongListView view;
  int progressCalls = 0;
  DuplicateSearch() {
    db->SetAsynchronous(false);
    db->SetSongListView(&view);
    db->OnProgress = [this](TComponent*, int, int, int, int, int, const std::string&) { ++progressCalls; };
  }
  ~DuplicateSearch() { db->SetSongListView(nullptr); }
  int IndexOf(const std::string& file) { return db->IndexOfFile(dir.File(file)); }
};

TEST_F(DuplicateSearch, AllSongsRowsSortedWithColumns) {
  Add(dbtest::Song("a.mp3", "Die Band", "Schöne Nacht", 0, 45));
  Add(dbtest::Song("b.mp3", "DIE BAND", "SCHöNE NACHT", 0, 3725));
  Add(dbtest::Song("c.mp3", "Die Band", "Schone Nacht", 0, 200));
  Add(dbtest::Song("d.mp3", "Andere", "Etwas ganz anderes", 0, 200));
  const auto rows = db->SearchDuplicates(-1, false);
  EXPECT_EQ(progressCalls, 4);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_LE(rows[k - 1].Similarity, rows[k].Similarity);
  const auto& full = rows.back();
  EXPECT_EQ(full.Similarity, "100%");
  EXPECT_EQ(full.Title1, "die band - schöne nacht");
  EXPECT_EQ(full.Title2, "die band - schöne nacht");
  const int a = IndexOf("a.mp3");
  const int b = IndexOf("b.mp3");
  EXPECT_EQ(full.Song1, std::min(a, b));
  EXPECT_EQ(full.Song2, std::max(a, b));
  EXPECT_EQ(full.FileName1, db->Songs(full.Song1).FileName);
  EXPECT_EQ(full.Length1, db->Songs(full.Song1).Length == 45 ? "45 s" : "1:02:05");
  // "ö" is two bytes but one character: one substitution in 23 characters.
  EXPECT_EQ(rows.front().Similarity, " 95.7");
  for (const auto& row : rows) EXPECT_NE(row.Song1, row.Song2);
}

TEST_F(DuplicateSearch, WithinArtistsComparesTitlesOfOneArtist) {
  Add(dbtest::Song("a.mp3", "Die Band", "Regen"));
  Add(dbtest::Song("b.mp3", "die band", "Regen"));
  Add(dbtest::Song("c.mp3", "Die Band ", "Regen"));
  Add(dbtest::Song("d.mp3", "Andere", "Regen"));
  const auto rows = db->SearchDuplicates(-1, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Title1, "regen");
  EXPECT_EQ((std::set<std::string>{rows[0].FileName1, rows[0].FileName2}),
            (std::set<std::string>{dir.File("a.mp3"), dir.File("b.mp3")}));
  // In the general mode the trailing blank is one edit among many.
  EXPECT_GE(db->SearchDuplicates(-1, false).size(), 3u);
}

TEST_F(DuplicateSearch, MarkedAndSingleSongs) {
  Add(dbtest::Song("a.mp3", "Band", "Morgenrot"));
  Add(dbtest::Song("b.mp3", "Band", "Morgenrot live"));
  Add(dbtest::Song("c.mp3", "Band", "Morgenrot"));
  Add(dbtest::Song("d.mp3", "Other", "Nothing alike here"));
  const int a = IndexOf("a.mp3");
  const int b = IndexOf("b.mp3");
  const int c = IndexOf("c.mp3");
  // One marked song: it alone is compared, without progress.
  view.SetSelected(b, true);
  auto rows = db->SearchDuplicates(-2, false);
  EXPECT_EQ(progressCalls, 0);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row.Song1, b);
  // Two marked songs meet once; each meets the others.
  view.SetSelected(a, true);
  rows = db->SearchDuplicates(-2, false);
  EXPECT_EQ(progressCalls, 2);
  EXPECT_EQ(rows.size(), 3u);  // a-b, a-c, b-c (from the lower marked index or the marked one)
  // A single index, and no view at all.
  rows = db->SearchDuplicates(c, false);
  EXPECT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row.Song1, c);
  db->SetSongListView(nullptr);
  EXPECT_TRUE(db->SearchDuplicates(-2, false).empty());
}

TEST_F(DuplicateSearch, CdKeysArePrefixed) {
  AddLoaded(dbtest::Song(":12345678/Musik/a.mp3", "Band", "Titel"));
  Add(dbtest::Song("b.mp3", "Band", "Titel"));
  const auto rows = db->SearchDuplicates(-1, false);
  ASSERT_EQ(rows.size(), 1u);
  const bool cdFirst = IsCDKey(rows[0].FileName1);
  EXPECT_EQ(cdFirst ? rows[0].Title1 : rows[0].Title2, "[CD] band - titel");
  EXPECT_EQ(cdFirst ? rows[0].Title2 : rows[0].Title1, "band - titel");
}

}  // namespace

namespace {

// The window is shown with the rows while Busy keeps other operations out;
// afterwards Busy and the cancel request are clear again.
TEST_F(DuplicateSearch, ShownRowsKeepTheDatabaseBusyUntilClosed) {
  Add(dbtest::Song("a.mp3", "Band", "Titel"));
  Add(dbtest::Song("b.mp3", "BAND", "TITEL"));
  int shown = 0;
  bool busyMeanwhile = false;
  bool refused = false;
  db->OnShowDuplicates = [&](TComponent* sender, std::vector<TDuplicateRow>& rows, bool within) {
    ++shown;
    EXPECT_EQ(sender, db.get());
    EXPECT_TRUE(within);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Similarity, "100%");
    busyMeanwhile = db->Busy();
    try {
      db->StartProgress("anderer Vorgang", false);
    } catch (const EMusicDatabaseAbort&) {
      refused = true;
    }
    db->CancelOperation();
  };
  db->ShowDuplicates(true);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(db->Busy());
  EXPECT_FALSE(db->CancelRequested());
}

TEST_F(DuplicateSearch, BusyDatabaseRefusesTheSearch) {
  Add(dbtest::Song("a.mp3", "Band", "Titel"));
  int shown = 0;
  db->OnShowDuplicates = [&](TComponent*, std::vector<TDuplicateRow>&, bool) { ++shown; };
  db->StartProgress("anderer Vorgang", false);
  db->ShowDuplicates(false);
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(messages.Texts(TMessageCallKind::mcErr).empty());
  db->EndProgress(false);
}

}  // namespace
