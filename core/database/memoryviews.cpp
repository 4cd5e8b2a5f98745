/*
 * Implements the in-memory views as plain recorders. Selection lives in a bool vector sized by
 * SetItemCount; indexes outside it read as unselected and are ignored on write. Progress and
 * overview calls are appended to lists in call order, with overview calls turned into text lines
 * such as "insert <type number> <index> <caption> <count>".
 */
#include "core/database/memoryviews.h"

void TMemorySongListView::SetItemCount(int count) {
  // The selection of rows that stay is kept, as a virtual list view does.
  selected_.resize(count > 0 ? static_cast<std::size_t>(count) : 0, false);
  if (focused_ >= count) focused_ = -1;
}

bool TMemorySongListView::IsSelected(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < selected_.size() && selected_[index];
}

void TMemorySongListView::SetSelected(int index, bool selected) {
  if (index >= 0 && static_cast<std::size_t>(index) < selected_.size()) selected_[index] = selected;
}

int TMemorySongListView::SelectedCount() const {
  int n = 0;
  for (const bool s : selected_) n += s ? 1 : 0;
  return n;
}

int TMemorySongListView::FirstSelected() const {
  for (std::size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) return static_cast<int>(i);
  return -1;
}

std::vector<int> TMemorySongListView::SelectedIndices() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) out.push_back(static_cast<int>(i));
  return out;
}

void TMemorySongListView::ShowProgress(int cur, int max, int percent, int curSub, int maxSub,
                                       int percentSub, TProgressType type, const std::string& descr) {
  // Every call is kept; none is merged or replaced.
  progress_.push_back({cur, max, percent, curSub, maxSub, percentSub, type, descr});
}

void TMemoryOverviewView::OverviewInsert(TOVType type, int index, const std::string& caption, int count) {
  log_.push_back("insert " + std::to_string(static_cast<int>(type)) + " " + std::to_string(index) + " " +
                 caption + " " + std::to_string(count));
}

void TMemoryOverviewView::OverviewDelete(TOVType type, int index) {
  log_.push_back("delete " + std::to_string(static_cast<int>(type)) + " " + std::to_string(index));
}

void TMemoryOverviewView::OverviewUpdate(TOVType type, int index, int count) {
  log_.push_back("update " + std::to_string(static_cast<int>(type)) + " " + std::to_string(index) + " " +
                 std::to_string(count));
}
