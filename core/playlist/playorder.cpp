// Playing entries: PlayEntry, the four play orders of PlayNext, PlayPrevious
// and the all-played step.

#include <filesystem>
#include <system_error>

#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "core/playlist/playlistrandom.h"
#include "core/playlist/playlistsettings.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoPlayer = "Keine PlaySound-Komponente zum Abspielen vorhanden.";
constexpr const char* kNoEntries = "Keine Lieder in der PlayList zum Abspielen vorhanden.";
constexpr const char* kAllPlayed = "Es wurden alle in der PlayList enthaltenen Lieder abgespielt.";

}  // namespace

// The copy folder is emptied before each copy; a failed copy plays the file
// at its own place.
std::string TPlayList::CopyBeforePlay(const std::string& file) {
  const fs::path folder = GetTempDir() + kSongCopyFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return file;
  // A file that already lies in the copy folder is played from there.
  if (fs::equivalent(fs::path(file).parent_path(), folder, ec)) return file;
  for (const auto& item : fs::directory_iterator(folder, ec)) {
    std::error_code removeError;
    if (!item.is_directory(removeError)) fs::remove(item.path(), removeError);
  }
  const fs::path target = folder / ExtractFileName(file);
  if (!fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec) || ec) return file;
  return target.string();
}

bool TPlayList::PlayEntry(int index, bool crossover, bool askForMedium, bool fallback, bool addToHistory) {
  if (playSound_ == nullptr) throw EPlayListException(kNoPlayer);
  const std::string path = ResolveEntry(index, askForMedium);
  if (path.empty()) return false;
  currentFile_ = path;
  currentEntry_ = Entry(index);
  if (copyBeforePlay_) currentFile_ = CopyBeforePlay(currentFile_);
  bool crossed = false;
  if (crossover) {
    crossed = playSound_->CrossoverTo(currentFile_);
    if (!crossed && !fallback) return true;
  }
  if (!crossed) {
    playSound_->SetFileName(currentFile_);
    if (!playSound_->AutoPlay()) playSound_->Play();
  }
  if (addToHistory) history_.InsertFront(currentEntry_);
  if (playSound_ != nullptr && playSound_->VisPlaySound() != nullptr) playSound_->VisPlaySound()->Refresh();
  return true;
}

void TPlayList::AllFilesPlayed() {
  bool showException = false;
  if (OnAllFilesPlayed)
    OnAllFilesPlayed(this, showException);
  else
    showException = true;
  // An attached database handles the event itself and keeps the message back.
  if (musicDatabase_ != nullptr) showException = false;
  if (repeatAll_)
    history_.Clear();
  else if (showException)
    messages_.ShowMessage(kAllPlayed);
}

bool TPlayList::PlayNext(bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  if (Count() == 0) {
    if (!checkOnly) messages_.ShowMessage(kNoEntries);
    return false;
  }
  if (playOrder_ == TPlayOrder::poStopAfterPlay) return true;
  while (!forwardQueue_.Empty()) {
    const int i = IndexOfEntry(forwardQueue_.Item(0));
    if (i < 0) {
      forwardQueue_.RemoveAt(0);
      continue;
    }
    if (checkOnly) return true;
    const bool played = PlayEntry(i, crossover, askForMedium, fallback, true);
    forwardQueue_.RemoveAt(0);
    if (played) return true;
  }
  const int c = IndexOfEntry(currentEntry_);
  switch (playOrder_) {
    case TPlayOrder::poDownwards: return PlayStepping(c, 1, crossover, checkOnly, askForMedium, fallback);
    case TPlayOrder::poUpwards: return PlayStepping(c, -1, crossover, checkOnly, askForMedium, fallback);
    case TPlayOrder::poRandom: return PlayRandom(c, crossover, checkOnly, askForMedium, fallback);
    case TPlayOrder::poStopAfterPlay: break;
  }
  return true;
}

// With RepeatAll a pass starts again once per call: when even the restarted
// pass finds nothing, the current entry itself is played again (the one entry
// of a one-entry list), and failing that the call gives up instead of
// starting pass after pass.
// Downwards and upwards walk the list from the current entry, one step at a
// time (+1 or -1). An entry that cannot be played is passed over in both
// directions, so that one missing file does not end playing.
bool TPlayList::PlayStepping(int c, int step, bool crossover, bool checkOnly, bool askForMedium,
                             bool fallback) {
  const int n = Count();
  if (c < 0) {
    if (checkOnly) return true;
    for (int k = 0; k < n; ++k) {
      const int i = step > 0 ? k : n - 1 - k;
      if (PlayEntry(i, crossover, askForMedium, fallback, true)) return true;
    }
    AllFilesPlayed();
    return false;
  }
  bool restarted = false;
  for (int i = (c + n + step) % n;; i = (i + n + step) % n) {
    if (i == c) {
      if (checkOnly) return repeatAll_;
      if (restarted) return PlayEntry(c, crossover, askForMedium, fallback, true);
      AllFilesPlayed();
      if (!repeatAll_) return false;
      history_.Append(currentEntry_);
      restarted = true;
      continue;
    }
    if (history_.Contains(Entry(i))) continue;
    if (checkOnly) return true;
    if (PlayEntry(i, crossover, askForMedium, fallback, true)) return true;
  }
}

bool TPlayList::PlayRandom(int c, bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  const int n = Count();
  std::vector<int> candidates;
  // A random permutation of the unplayed entries: each is inserted at a
  // uniformly random place among those gathered before it.
  const auto build = [&] {
    candidates.clear();
    for (int i = 0; i < n; ++i) {
      if (c >= 0 && history_.Contains(Entry(i))) continue;
      const int at = PlayListRandom(static_cast<int>(candidates.size()) + 1);
      candidates.insert(candidates.begin() + at, i);
    }
  };
  const auto playFirst = [&] {
    for (int i : candidates)
      if (PlayEntry(i, crossover, askForMedium, fallback, true)) return true;
    return false;
  };
  if (c < 0 && !checkOnly) {
    // No current entry: any entry may come first.
    build();
    return playFirst();
  }
  build();
  if (checkOnly) return !candidates.empty() || repeatAll_;
  if (candidates.empty() || !playFirst()) {
    AllFilesPlayed();
    if (!repeatAll_) return false;
    history_.Append(currentEntry_);
    build();
    // Only the current entry is left (a one-entry list): it plays again.
    if (candidates.empty()) return PlayEntry(c, crossover, askForMedium, fallback, true);
    return playFirst();
  }
  return true;
}

bool TPlayList::PlayPrevious(bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  if (checkOnly) return history_.Count() >= 2;
  while (history_.Count() >= 2) {
    const std::string cur = history_.Item(0);
    const std::string prev = history_.Item(1);
    history_.RemoveAt(0);
    const int i = IndexOfEntry(prev);
    if (i < 0) continue;
    forwardQueue_.InsertFront(cur);
    return PlayEntry(i, crossover, askForMedium, fallback, false);
  }
  return false;
}

void TPlayList::Next() { PlayNext(false, false, false, true); }

void TPlayList::NextCrossover() { PlayNext(true, false, false, false); }

// Walks as PlayNext would, without playing: the forward queue's first entry,
// else the first unplayed entry in the play direction that has a file. The end
// of a pass, a random order and copies before playing are not foreseen.
std::string TPlayList::NextFile() {
  if (Count() == 0 || copyBeforePlay_) return {};
  for (int k = 0; k < forwardQueue_.Count(); ++k) {
    const int i = IndexOfEntry(forwardQueue_.Item(k));
    if (i >= 0) return ResolveQuietly(i);
  }
  const int step = playOrder_ == TPlayOrder::poDownwards ? 1 : playOrder_ == TPlayOrder::poUpwards ? -1 : 0;
  const int c = IndexOfEntry(currentEntry_);
  if (step == 0 || c < 0) return {};
  const int n = Count();
  for (int i = (c + n + step) % n; i != c; i = (i + n + step) % n) {
    if (history_.Contains(Entry(i))) continue;
    if (std::string path = ResolveQuietly(i); !path.empty()) return path;
  }
  return {};
}
