// Text search with search-next, filter marking and the hand-off to the
// internet search.

#include "core/database/musicdatabase.h"
#include "toolsapi/text.h"

namespace {

// `needle` is lower-cased already. ASCII texts are searched without building a
// lower-cased copy, which keeps a search over 100 000 songs cheap.
bool ContainsLowered(std::string_view text, std::string_view needle, bool needleAscii) {
  // An empty needle matches any text, so an empty search hits the row after the last hit.
  if (needle.empty()) return true;
  if (needleAscii && IsAscii(text)) {
    if (needle.size() > text.size()) return false;
    // Folding only A to Z is enough here, since both texts are ASCII and the needle is already
    // lower-cased; for "abc" in "xABc" the scan matches at position 1.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
      if (lower(text[i]) != needle[0]) continue;
      std::size_t k = 1;
      while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
      if (k == needle.size()) return true;
    }
    return false;
  }
  // Reached with an ASCII needle in a non-ASCII text, or with both non-ASCII; these cases pay for
  // a full lower-cased copy.
  if (needleAscii || !IsAscii(text)) return LowerCase(text).find(needle) != std::string::npos;
  return false;  // a non-ASCII needle cannot occur in an ASCII text
}

bool SongMatches(const TID3Tag& t, std::string_view needle, bool needleAscii) {
  return ContainsLowered(t.FileName, needle, needleAscii) || ContainsLowered(t.Title, needle, needleAscii) ||
         ContainsLowered(t.Artist, needle, needleAscii) || ContainsLowered(t.Album, needle, needleAscii) ||
         ContainsLowered(t.Year, needle, needleAscii) || ContainsLowered(t.Comment, needle, needleAscii);
}

}  // namespace

void TMusicDatabase::Search() {
  std::string text = searchText_;
  if (!messages_.InputQuery("Suchen", "Suchen nach:", text)) return;
  searchText_ = text;
  lastHit_ = -1;
  if (songListView_ != nullptr) {
    // The search starts after the first marked row, and every mark is cleared before SearchNext
    // runs.
    lastHit_ = songListView_->FirstSelected();
    for (int i = 0; i < Count(); ++i) songListView_->SetSelected(i, false);
  }
  SearchNext();
}

void TMusicDatabase::SearchNext() {
  const std::string needle = LowerCase(searchText_);
  const bool needleAscii = IsAscii(needle);
  const int n = Count();
  // A last hit outside the list, for example after songs were removed, counts as none, and the
  // search starts at row 0.
  const int last = lastHit_ >= 0 && lastHit_ < n ? lastHit_ : -1;
  int hit = -1;
  for (int i = last + 1; i < n && hit < 0; ++i)
    if (SongMatches(songs_[static_cast<std::size_t>(i)]->Tag(), needle, needleAscii)) hit = i;
  // The wrap-around stops before the last hit: with five songs and last hit 2, the rows tested are
  // 3, 4, 0 and 1, so the last hit itself is never found again.
  for (int i = 0; i < last && hit < 0; ++i)
    if (SongMatches(songs_[static_cast<std::size_t>(i)]->Tag(), needle, needleAscii)) hit = i;
  if (hit < 0) {
    messages_.ShowMessage("Keine Übereinstimmungen gefunden.");
    return;
  }
  lastHit_ = hit;
  SelectSong(hit);
}

void TMusicDatabase::MarkAll() {
  if (songListView_ == nullptr) return;
  for (int i = 0; i < Count(); ++i) songListView_->SetSelected(i, true);
}

void TMusicDatabase::InvertMarks() {
  if (songListView_ == nullptr) return;
  for (int i = 0; i < Count(); ++i) songListView_->SetSelected(i, !songListView_->IsSelected(i));
}

void TMusicDatabase::MarkByFilter(const std::string& filter) {
  std::string text = filter;
  // An empty filter asks the user, offering the previous filter text.
  if (text.empty()) {
    text = filterText_;
    if (!messages_.InputQuery("Filter-Markierung", "Filter:", text)) return;
  }
  filterText_ = text;
  if (songListView_ == nullptr) return;
  const std::string needle = LowerCase(text);
  const bool needleAscii = IsAscii(needle);
  // Only the file name is tested, and every row's mark is set or cleared, so rows outside the
  // filter lose their marks.
  for (int i = 0; i < Count(); ++i)
    songListView_->SetSelected(
        i, ContainsLowered(songs_[static_cast<std::size_t>(i)]->Tag().FileName, needle, needleAscii));
}

void TMusicDatabase::SearchInternet() {
  std::string text = searchText_;
  if (!messages_.InputQuery("Suchen im Internet", "Suchen nach:", text)) return;
  searchText_ = text;
  if (OnInternetSearch) OnInternetSearch(this, text);
}
