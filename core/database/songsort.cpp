// Sorting of the song list: the order relation, the full sort that keeps the
// selection, and the re-positioning of one changed song.

#include <algorithm>
#include <bit>

#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"

namespace {

// Thrown by CompareSongs when an update runs.
constexpr const char* kNoResort = "Umsortieren der Datenbank ist momentan nicht möglich.";

// Callers subtract in 64 bits, so a difference of two 32-bit values cannot overflow before its
// sign is taken.
int Sign(std::int64_t difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

int CompareKeyBytes(std::string_view a, std::string_view b) {
  // compare may return any magnitude; reducing it to -1, 0 or 1 keeps the negation in
  // CompareRecords from overflowing.
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Bits of TSongRecord::SortMark; one row can carry both.
constexpr std::uint8_t kMarkSelected = 1;
constexpr std::uint8_t kMarkFocused = 2;

}  // namespace

std::string_view TMusicDatabase::PathKey(const TSongRecord& record) {
  const std::string& key = record.Tag().FileName;
  // Plain paths use the key built lazily from FileName; CD keys use the key of their display path,
  // stored per CD-name generation.
  if (!IsCDKey(key)) return record.Key(TKeyField::kfPath);
  // DisplayPath may add the CD to CDNames, which changes the generation; the key
  // is stored for the generation after that.
  if (!record.HasPathKey(cdNames_.ChangeCount())) {
    const std::string display = DisplayPath(key);
    record.StorePathKey(display, cdNames_.ChangeCount());
  }
  return record.Key(TKeyField::kfPath);
}

// CD keys sort after all plain paths; among themselves by their display paths.
int TMusicDatabase::ComparePaths(const TSongRecord& a, const TSongRecord& b) {
  const bool cdA = IsCDKey(a.Tag().FileName), cdB = IsCDKey(b.Tag().FileName);
  if (cdA != cdB) return cdA ? 1 : -1;
  return CompareKeyBytes(PathKey(a), PathKey(b));
}

int TMusicDatabase::CompareRecords(const TSongRecord& a, const TSongRecord& b) {
  const TID3Tag& ta = a.Tag();
  const TID3Tag& tb = b.Tag();
  int r = 0;
  switch (sortType_) {
    case TSortType::stTitle: r = CompareKeyBytes(a.Key(TKeyField::kfTitle), b.Key(TKeyField::kfTitle)); break;
    case TSortType::stArtist: r = CompareKeyBytes(a.Key(TKeyField::kfArtist), b.Key(TKeyField::kfArtist)); break;
    case TSortType::stAlbum: r = CompareKeyBytes(a.Key(TKeyField::kfAlbum), b.Key(TKeyField::kfAlbum)); break;
    case TSortType::stComment:
      r = CompareKeyBytes(a.Key(TKeyField::kfComment), b.Key(TKeyField::kfComment));
      break;
    case TSortType::stYear: r = Sign(std::int64_t{a.YearValue()} - b.YearValue()); break;
    case TSortType::stLength: r = Sign(std::int64_t{ta.Length} - tb.Length); break;
    case TSortType::stGenre: r = Sign(std::int64_t{ta.MainGenre} - tb.MainGenre); break;
    case TSortType::stPath: r = ComparePaths(a, b); break;
    case TSortType::stPlayCnt: r = Sign(std::int64_t{ta.PlayCount} - tb.PlayCount); break;
    // AddTime is compared with < and > directly, not by subtracting.
    case TSortType::stAddTime: r = ta.AddTime < tb.AddTime ? -1 : (ta.AddTime > tb.AddTime ? 1 : 0); break;
    case TSortType::stFlags:
      if (songListView_ != nullptr) {
        // The flag column's index modulo 32 picks the bit, so index 33 tests bit 1, and songs with
        // the bit sort after those without. Without a view, the whole Flags values are compared.
        const std::uint32_t bit = std::uint32_t{1} << (static_cast<unsigned>(songListView_->FlagIndex()) % 32);
        const bool hasA = (ta.Flags & bit) != 0, hasB = (tb.Flags & bit) != 0;
        r = hasA == hasB ? 0 : (hasA ? 1 : -1);
      } else {
        r = Sign(std::int64_t{ta.Flags} - tb.Flags);
      }
      break;
    case TSortType::stCacheType: {
      // 0 local song, 1 cached CD song, 2 CD song without a copy.
      const auto type = [this](const TID3Tag& t) { return !IsCDKey(t.FileName) ? 0 : (IsCached(t) ? 1 : 2); };
      r = type(ta) - type(tb);
      break;
    }
  }
  // Ties in the main key fall to the sub-sort: sstGATL compares genre and then falls through to
  // artist, title and length, like sstATL.
  if (r == 0) {
    switch (subSortType_) {
      case TSubSortType::sstGATL:
        r = Sign(std::int64_t{ta.MainGenre} - tb.MainGenre);
        [[fallthrough]];
      case TSubSortType::sstATL:
        if (r == 0) r = CompareKeyBytes(a.Key(TKeyField::kfArtist), b.Key(TKeyField::kfArtist));
        if (r == 0) r = CompareKeyBytes(a.Key(TKeyField::kfTitle), b.Key(TKeyField::kfTitle));
        if (r == 0) r = Sign(std::int64_t{ta.Length} - tb.Length);
        break;
      case TSubSortType::sstPath: r = ComparePaths(a, b); break;
    }
  }
  // Sorting backwards reverses the main and sub order together.
  return sortBackwards_ ? -r : r;
}

int TMusicDatabase::CompareSongs(const TSongRecord& a, const TSongRecord& b) {
  // Public comparisons refuse while an update runs; the sort itself calls CompareRecords, which
  // has no such check.
  if (IsUpdating()) throw EMusicDatabaseException(kNoResort);
  return CompareRecords(a, b);
}

int TMusicDatabase::CompareSongs(int indexA, int indexB) { return CompareSongs(Record(indexA), Record(indexB)); }

void TMusicDatabase::PreparePathKeys() {
  // Only a path sort, main or sub, needs the CD names settled beforehand.
  if (sortType_ != TSortType::stPath && subSortType_ != TSubSortType::sstPath) return;
  // Registers every unknown CD first, so that the CD names stay put during the sort.
  for (const auto& song : songs_)
    if (IsCDKey(song->Tag().FileName)) DisplayPath(song->Tag().FileName);
}

bool TMusicDatabase::InOrder() {
  // Checking order first lets Sort skip QuickSort for a list that is already in order.
  for (std::size_t i = 1; i < songs_.size(); ++i)
    if (CompareRecords(*songs_[i - 1], *songs_[i]) > 0) return false;
  return true;
}

// Hoare partitioning around a pivot record (median of first, middle and last, so
// that sorted and reversed input split evenly; equal keys stop both scans, so
// runs of equal songs split evenly too). Recursion goes into the smaller part;
// past a depth of 2 log n the range is heap-sorted, which bounds the worst case.
void TMusicDatabase::QuickSort(int left, int right, int depthLimit) {
  const auto less = [this](const std::unique_ptr<TSongRecord>& x, const std::unique_ptr<TSongRecord>& y) {
    return CompareRecords(*x, *y) < 0;
  };
  while (left < right) {
    // The budget drops on each loop turn, including the turns that take the larger part; the heap
    // calls use right + 1 because right is inclusive.
    if (depthLimit-- == 0) {
      std::make_heap(songs_.begin() + left, songs_.begin() + right + 1, less);
      std::sort_heap(songs_.begin() + left, songs_.begin() + right + 1, less);
      return;
    }
    const TSongRecord* a = songs_[static_cast<std::size_t>(left)].get();
    const TSongRecord* b = songs_[static_cast<std::size_t>(left + (right - left) / 2)].get();
    const TSongRecord* c = songs_[static_cast<std::size_t>(right)].get();
    // Only the local pointers are reordered here, so the median is picked without moving records.
    // The pivot reference stays valid while the swaps below move the unique_ptrs, since the record
    // itself never moves in memory.
    if (CompareRecords(*a, *b) > 0) std::swap(a, b);
    if (CompareRecords(*b, *c) > 0) std::swap(b, c);
    if (CompareRecords(*a, *b) > 0) std::swap(a, b);
    const TSongRecord& pivot = *b;
    int i = left, j = right;
    // Both scans stop at records equal to the pivot, and the pivot lies in the range, so neither
    // scan can run out of the range.
    do {
      while (CompareRecords(*songs_[static_cast<std::size_t>(i)], pivot) < 0) ++i;
      while (CompareRecords(*songs_[static_cast<std::size_t>(j)], pivot) > 0) --j;
      if (i <= j) {
        std::swap(songs_[static_cast<std::size_t>(i)], songs_[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recursing into the smaller part and looping on the larger keeps the call depth near log n.
    if (j - left < right - i) {
      if (left < j) QuickSort(left, j, depthLimit);
      left = i;
    } else {
      if (i < right) QuickSort(i, right, depthLimit);
      right = j;
    }
  }
}

void TMusicDatabase::Sort() {
  if (Count() < 2 || IsUpdating() || loadingCount_ > 0) return;
  PreparePathKeys();
  if (songListView_ != nullptr) {
    const int focused = songListView_->FocusedIndex();
    for (int i = 0; i < Count(); ++i) {
      // Selection and focus travel with the records, because rows change places during the sort.
      std::uint8_t mark = songListView_->IsSelected(i) ? kMarkSelected : 0;
      if (i == focused) mark |= kMarkFocused;
      songs_[static_cast<std::size_t>(i)]->SortMark = mark;
    }
  }
  if (!InOrder()) {
    // With 1000 songs, bit_width gives 10, so there are 20 levels before heap sort takes over.
    const int depth = 2 * std::bit_width(static_cast<unsigned>(Count()));
    QuickSort(0, Count() - 1, depth);
  }
  // Row numbers have changed, so search-next starts afresh.
  lastHit_ = -1;
  if (songListView_ != nullptr) {
    int focused = -1;
    for (int i = 0; i < Count(); ++i) {
      const std::uint8_t mark = songs_[static_cast<std::size_t>(i)]->SortMark;
      songListView_->SetSelected(i, (mark & kMarkSelected) != 0);
      if ((mark & kMarkFocused) != 0) focused = i;
    }
    songListView_->SetFocusedIndex(focused);
    if (followFocus_ && focused >= 0) songListView_->MakeVisible(focused);
    songListView_->Invalidate();
  }
  FireChange(-1, TChangeType::ctChanged);
}

int TMusicDatabase::ResortEntry(int i) {
  const int n = Count();
  // Returns i unchanged while an update runs or when there is nothing to move; otherwise returns
  // the song's new index.
  if (IsUpdating() || n <= 1 || i < 0 || i >= n) return i;
  const TSongRecord& song = *songs_[static_cast<std::size_t>(i)];
  const auto cmp = [&](int p) { return CompareRecords(song, *songs_[static_cast<std::size_t>(p)]); };
  // p starts two rows away in the direction the song must go, or at the middle for the first row,
  // and is then walked one row at a time, skipping the song itself.
  int p;
  if (i > 0) {
    if (cmp(i - 1) >= 0) {
      // Not below its left neighbour and not above its right one, so the song is already in place.
      if (i == n - 1 || cmp(i + 1) <= 0) return i;
      p = std::min(i + 2, n - 1);
    } else {
      p = std::max(i - 2, 0);
    }
  } else {
    p = (n - 1) / 2;
  }
  int target;
  if (cmp(p) < 0) {
    target = 0;
    while (p > 0) {
      --p;
      if (p == i) continue;
      if (cmp(p) >= 0) {
        // target is the insertion place in the list that still holds the song.
        target = p + 1;
        break;
      }
    }
  } else {
    target = n;
    while (p < n - 1) {
      ++p;
      if (p == i) continue;
      if (cmp(p) <= 0) {
        target = p;
        break;
      }
    }
  }
  if (target == i) return i;
  // Moving down, removing the song first shifts the place by one: with six songs, a song at 1 that
  // belongs after row 4 has target 5 and goes to 4.
  const int to = target > i ? target - 1 : target;
  MoveSong(i, to);
  // Any search position is dropped, since the rows in between have shifted.
  if (lastHit_ >= 0) lastHit_ = -1;
  return to;
}

void TMusicDatabase::SetSortType(TSortType value) {
  // Each setter re-sorts only when the value changes, and updates the menu checks first.
  if (sortType_ == value) return;
  sortType_ = value;
  SyncMenuChecks();
  Sort();
}

void TMusicDatabase::SetSubSortType(TSubSortType value) {
  if (subSortType_ == value) return;
  subSortType_ = value;
  SyncMenuChecks();
  Sort();
}

void TMusicDatabase::SetSortBackwards(bool value) {
  if (sortBackwards_ == value) return;
  sortBackwards_ = value;
  SyncMenuChecks();
  Sort();
}
