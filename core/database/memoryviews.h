/*
 * Both classes implement the view link interfaces the database calls, and add reader methods so a
 * caller can check afterwards what the database did. These expose the item count, focus, visible
 * row, invalidation and prepare counts, the progress reports and the overview log. Nothing is
 * drawn: each override only stores or counts what it receives.
 */
#pragma once
// Plain in-memory views for the command line and the tests: a song list view
// with selection, focus and flag index, and an overview view that records what
// it was told.

#include <string>
#include <vector>

#include "core/database/viewlinks.h"

class TMemorySongListView final : public TSongListViewLink {
public:
  void SetItemCount(int count) override;
  void PrepareItems(int count) override { ++prepareCalls_; preparedCount_ = count; }
  bool IsSelected(int index) const override;
  void SetSelected(int index, bool selected) override;
  int SelectedCount() const override;
  int FirstSelected() const override;
  int FocusedIndex() const override { return focused_; }
  // Any index is accepted here; only SetItemCount clears a focus that lies beyond the rows.
  void SetFocusedIndex(int index) override { focused_ = index; }
  void MakeVisible(int index) override { visible_ = index; }
  void Invalidate() override { ++invalidations_; }
  int FlagIndex() const override { return flagIndex_; }
  void ShowProgress(int cur, int max, int percent, int curSub, int maxSub, int percentSub,
                    TProgressType type, const std::string& descr) override;

  // FlagIndex returns whatever was set here, and 0 until then.
  void SetFlagIndex(int index) { flagIndex_ = index; }
  int ItemCount() const { return static_cast<int>(selected_.size()); }
  int VisibleIndex() const { return visible_; }
  int Invalidations() const { return invalidations_; }
  int PreparedCount() const { return preparedCount_; }
  std::vector<int> SelectedIndices() const;

  struct TProgressShown {
    int cur, max, percent, curSub, maxSub, percentSub;
    TProgressType type;
    std::string descr;
  };
  const std::vector<TProgressShown>& ProgressShown() const { return progress_; }

private:
  // The vector's length is the item count; -1 in focused_ and visible_ means none.
  std::vector<bool> selected_;
  int focused_ = -1;
  int visible_ = -1;
  int flagIndex_ = 0;
  int invalidations_ = 0;
  int prepareCalls_ = 0;
  int preparedCount_ = 0;
  std::vector<TProgressShown> progress_;
};

class TMemoryOverviewView final : public TOverviewViewLink {
public:
  void OverviewChanged() override { log_.push_back("changed"); }
  void OverviewInsert(TOVType type, int index, const std::string& caption, int count) override;
  void OverviewDelete(TOVType type, int index) override;
  void OverviewUpdate(TOVType type, int index, int count) override;

  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

private:
  // Grows with each overview call until ClearLog empties it.
  std::vector<std::string> log_;
};
