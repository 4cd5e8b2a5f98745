/*
 * Searches and marks in a database of three loaded songs sorted by title, so indices 0, 1 and 2
 * are Alpha, Beta and Gamma, shown through an in-memory list view. The scripted messages answer
 * the query dialogs and record what is shown. The tests check which song the last hit points at,
 * and what the view selects, focuses and scrolls to.
 */
#include <gtest/gtest.h>

#include "dbtestutil.h"

using namespace dbtest;

namespace {

struct TSearchFixture : TDbFixture {
  TMemorySongListView view;
  TSearchFixture() {
    db->SetSortType(TSortType::stTitle);
    auto a = Song("/Music/Rock/one.mp3", "Band", "Alpha");
    auto b = Song("/Music/Pop/two.mp3", "Other", "Beta");
    b.Comment = "live in Köln";
    auto c = Song("/Music/Jazz/three.mp3", "Rockers", "Gamma");
    c.Year = "1987";
    AddLoaded(a);
    AddLoaded(b);
    AddLoaded(c);
    db->SetSongListView(&view);
  }
  // The view is detached in the body because the view member is destroyed before the base's
  // database.
  ~TSearchFixture() { db->SetSongListView(nullptr); }
};

}  // namespace

// ROCK matches regardless of case, in the path of Alpha and in the artist of Gamma.
TEST(Search, AsksAndFindsFromTheSelection) {
  TSearchFixture f;
  f.view.SetSelected(0, true);
  f.messages.AnswerInput("ROCK");
  f.db->Search();
  ASSERT_EQ(f.messages.Calls().size(), 1u);
  EXPECT_EQ(f.messages.Calls()[0].caption, "Suchen");
  EXPECT_EQ(f.messages.Calls()[0].text, "Suchen nach:");
  // Song 0 (path ".../Rock/...") was the start: the next match is Gamma by "Rockers".
  EXPECT_EQ(f.db->LastSearchHit(), 2);
  EXPECT_EQ(f.view.SelectedIndices(), std::vector<int>{2});
  EXPECT_EQ(f.view.FocusedIndex(), 2);
  EXPECT_EQ(f.view.VisibleIndex(), 2);
  f.db->SearchNext();  // wraps around to song 0
  EXPECT_EQ(f.db->LastSearchHit(), 0);
}

// The upper-case query KÖLN finds the comment "live in Köln", so case folding covers non-ASCII
// letters; the year field is searched too.
TEST(Search, FieldsAndNonAsciiText) {
  TSearchFixture f;
  f.db->SetSearchText("KÖLN");
  f.db->SearchNext();
  EXPECT_EQ(f.db->LastSearchHit(), 1);
  f.db->SetSearchText("1987");
  f.db->SearchNext();
  EXPECT_EQ(f.db->LastSearchHit(), 2);
}

// A second search for the only match shows "nothing found" and keeps the hit.
TEST(Search, SingleMatchAlreadyHitReportsNothingFound) {
  TSearchFixture f;
  f.db->SetSearchText("gamma");
  f.db->SearchNext();
  EXPECT_EQ(f.db->LastSearchHit(), 2);
  f.db->SearchNext();
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow),
            std::vector<std::string>{"Keine Übereinstimmungen gefunden."});
  EXPECT_EQ(f.db->LastSearchHit(), 2);
}

// A cancelled dialog leaves the selection and the search text as they were.
TEST(Search, CancelledQueryChangesNothing) {
  TSearchFixture f;
  f.view.SetSelected(1, true);
  f.messages.AnswerInput(std::nullopt);
  f.db->Search();
  EXPECT_EQ(f.view.SelectedIndices(), std::vector<int>{1});
  EXPECT_EQ(f.db->SearchText(), "");
}

TEST(Search, NoMatchLeavesSelectionCleared) {
  TSearchFixture f;
  f.view.SetSelected(1, true);
  f.messages.AnswerInput("nirgends");
  f.db->Search();
  EXPECT_EQ(f.view.SelectedCount(), 0);
  EXPECT_EQ(f.messages.Texts(TMessageCallKind::mcShow).size(), 1u);
}

TEST(Marking, AllInvertAndFilterOnKeysOnly) {
  TSearchFixture f;
  f.db->MarkAll();
  EXPECT_EQ(f.view.SelectedCount(), 3);
  f.view.SetSelected(1, false);
  f.db->InvertMarks();
  EXPECT_EQ(f.view.SelectedIndices(), std::vector<int>{1});
  f.db->MarkByFilter("rock");  // the path of Alpha; "Rockers" in a tag does not count
  EXPECT_EQ(f.view.SelectedIndices(), std::vector<int>{0});
  f.messages.AnswerInput("music/");
  // Asked without a filter, the dialog proposes the last one; "music/" is in every key, so all 3
  // songs are marked.
  f.db->MarkByFilter();
  EXPECT_EQ(f.messages.Calls().back().caption, "Filter-Markierung");
  EXPECT_EQ(f.messages.Calls().back().text, "Filter:");
  EXPECT_EQ(f.messages.Calls().back().proposal, "rock");
  EXPECT_EQ(f.view.SelectedCount(), 3);
}

TEST(Search, InternetSearchHandsTheTextOn) {
  TSearchFixture f;
  std::string handed;
  f.db->OnInternetSearch = [&](TComponent*, const std::string& text) { handed = text; };
  f.db->SetSearchText("vorher");
  f.messages.AnswerInput("Queen");
  f.db->SearchInternet();
  // The dialog proposes the current search text, and the text typed in is what gets handed on.
  EXPECT_EQ(f.messages.Calls().back().caption, "Suchen im Internet");
  EXPECT_EQ(f.messages.Calls().back().proposal, "vorher");
  EXPECT_EQ(handed, "Queen");
}
