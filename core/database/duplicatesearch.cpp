/*
 * Runs the duplicate search over the song list and turns its pairs into display rows.
 * SearchDuplicates picks the compared songs and builds the lower-cased texts, plus one lower-cased
 * artist key per song when searching within artists. A TDuplicateFinder then finds the pairs, with
 * the progress display shown unless a single given or selected song is compared. The rows are
 * filled and sorted last. While a display handler is set, the database stays busy for as long as
 * that handler runs; ShowDuplicates searches the whole list and catches EMusicDatabaseAbort.
 */
#include <algorithm>
#include <thread>

#include "core/database/duplicates.h"
#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"

namespace {

// Within artists only the title is compared, because the artist key already forms the groups;
// otherwise the text is "artist - title".
std::string ComparedText(const TID3Tag& tag, bool withinArtists) {
  return AsciiLower(withinArtists ? tag.Title : tag.Artist + " - " + tag.Title);
}

}  // namespace

// index is one song, -1 for all songs or -2 for the selected ones; an index out of range, or -2
// without a list view, gives no rows.
std::vector<TDuplicateRow> TMusicDatabase::SearchDuplicates(int index, bool withinArtists) {
  std::vector<int> compared;
  bool withProgress = true;
  if (index == -1) {
    for (int i = 0; i < Count(); ++i) compared.push_back(i);
  } else if (index == -2) {
    if (songListView_ == nullptr) return {};
    for (int i = 0; i < Count(); ++i) {
      if (songListView_->IsSelected(i)) compared.push_back(i);
    }
    if (compared.size() == 1) {
      const int selected = songListView_->FirstSelected();
      compared = {selected};
      withProgress = false;
    }
  } else {
    if (index < 0 || index >= Count()) return {};
    compared = {index};
    withProgress = false;
  }

  std::vector<std::string> texts(static_cast<std::size_t>(Count()));
  std::vector<std::string> groups;
  if (withinArtists) groups.resize(texts.size());
  for (int i = 0; i < Count(); ++i) {
    texts[static_cast<std::size_t>(i)] = ComparedText(Songs(i), withinArtists);
    if (withinArtists) groups[static_cast<std::size_t>(i)] = AsciiLower(Songs(i).Artist);
  }
  int threads = duplicateThreads_;
  // hardware_concurrency may return 0, which the clamp turns into one thread; a machine reporting
  // 16 gets 8.
  if (threads <= 0) threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));

  std::vector<TDuplicatePair> pairs;
  {
    const TDuplicateFinder finder(std::move(texts), std::move(groups));
    if (withProgress) {
      CheckBusy();
      StartProgress("Suche nach doppelten Einträgen", true);
      // The progress display is ended before the rethrow, so it does not stay open when the search
      // throws.
      try {
        const int total = static_cast<int>(compared.size());
        pairs = finder.Search(compared, threads, [&](int k) { return Progress(k, total, 0, 0); });
      } catch (...) {
        EndProgress(true);
        throw;
      }
      EndProgress(true);
    } else {
      pairs = finder.Search(compared, threads);
    }
  }

  std::vector<TDuplicateRow> rows;
  rows.reserve(pairs.size());
  for (const TDuplicatePair& pair : pairs) {
    const TID3Tag& a = Songs(pair.Song1);
    const TID3Tag& b = Songs(pair.Song2);
    const auto title = [&](const TID3Tag& tag) {
      const std::string text = withinArtists ? tag.Title : tag.Artist + " - " + tag.Title;
      return (IsCDKey(tag.FileName) ? "[CD] " : "") + AsciiLower(text);
    };
    rows.push_back({SimilarityText(pair.Value), title(a), SongLengthText(a.Length), title(b),
                    SongLengthText(b.Length), a.FileName, b.FileName, pair.Song1, pair.Song2, pair.Value});
  }
  // The sort is stable, so rows with the same similarity text keep the finder's order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TDuplicateRow& x, const TDuplicateRow& y) { return x.Similarity < y.Similarity; });
  if (OnShowDuplicates) {
    // While the window is up no other operation may start; its own commands
    // still act on the songs.
    CheckBusy();
    // The guard below clears busy_ and the cancel request again, whether the handler returns or
    // throws.
    busy_ = true;
    cancelRequested_ = false;
    struct TBusyGuard {
      TMusicDatabase& db;
      ~TBusyGuard() {
        db.busy_ = false;
        db.cancelRequested_ = false;
      }
    } guard{*this};
    OnShowDuplicates(this, rows, withinArtists);
  }
  return rows;
}

void TMusicDatabase::ShowDuplicates(bool withinArtists) {
  try {
    SearchDuplicates(-1, withinArtists);
  } catch (const EMusicDatabaseAbort&) {
    // The busy message was shown.
  }
}
