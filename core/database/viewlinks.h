#pragma once
// The direct links from the database to its views. The Qt widgets implement
// them; tests and the command line use the in-memory views of memoryviews.h.
// The database holds each link as a non-owning pointer: a view unregisters
// itself (SetSongListView(nullptr), ...) before it is destroyed.

#include <string>

#include "core/database/databasetypes.h"

struct TID3Tag;

// The song list: one row per song, in the database's order.
class TSongListViewLink {
public:
  virtual ~TSongListViewLink() = default;

  // Rows are fetched from the database when drawn; the view only keeps display state.
  virtual void SetItemCount(int count) = 0;
  // Announces `count` rows to come in one go (a file load).
  virtual void PrepareItems(int count) = 0;

  virtual bool IsSelected(int index) const = 0;
  virtual void SetSelected(int index, bool selected) = 0;
  virtual int SelectedCount() const = 0;
  // The first selected row, or -1.
  virtual int FirstSelected() const = 0;
  // The focused row, or -1.
  virtual int FocusedIndex() const = 0;
  virtual void SetFocusedIndex(int index) = 0;
  virtual void MakeVisible(int index) = 0;
  // Redraws everything after a change of order or content.
  virtual void Invalidate() = 0;

  // The flag shown in the flag column; sorting by flags sorts by this flag (bit 2^f, f mod 32).
  virtual int FlagIndex() const = 0;

  // Progress of the running operation: positions, percentages (-1 without a maximum).
  virtual void ShowProgress(int cur, int max, int percent, int curSub, int maxSub, int percentSub,
                            TProgressType type, const std::string& descr) = 0;
};

// The overview of one list (TOVType); told of every item change.
class TOverviewViewLink {
public:
  virtual ~TOverviewViewLink() = default;
  virtual void OverviewChanged() = 0;
  virtual void OverviewInsert(TOVType type, int index, const std::string& caption, int count) = 0;
  virtual void OverviewDelete(TOVType type, int index) = 0;
  virtual void OverviewUpdate(TOVType type, int index, int count) = 0;
};

// The tag editor: shows the marked songs' tags; lets go of a file before it moves.
class TTagEditorViewLink {
public:
  virtual ~TTagEditorViewLink() = default;
  virtual std::string ShownFile() const = 0;
  virtual void ReleaseFile() = 0;
  virtual void ShowTag(const TID3Tag& tag) = 0;
};

// The property view of the marked songs.
class TPropertyViewLink {
public:
  virtual ~TPropertyViewLink() = default;
  virtual void Refresh() = 0;
};

// The comparable-songs display for one chosen song.
class TComparableSongsViewLink {
public:
  virtual ~TComparableSongsViewLink() = default;
  // The database changed; the display fills its list again for its song.
  virtual void Refresh() = 0;
};
