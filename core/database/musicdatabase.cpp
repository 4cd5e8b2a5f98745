/*
 * Implements the song-list core of TMusicDatabase: records owned through unique_ptr in songs_,
 * lookup by index or key, adding and editing songs while the overview counts (artists, albums,
 * years, lengths, genres) follow, and change notification through OnChange and the attached views.
 * AddSong filters out missing or banned files and hands over to AppendSong, which stores, counts
 * and resorts; ChangeSong recounts only the groups that changed. BeginUpdate/EndUpdate nest and
 * defer sorting to the last EndUpdate. Long commands call StartProgress, then Progress or
 * SubProgress, then EndProgress, which clears busy_ and the cancel flag.
 */
#include "core/database/musicdatabase.h"

#include <cmath>
#include <ctime>
#include <filesystem>

#include "core/database/namepattern.h"
#include "core/database/overviewgroups.h"
#include "core/database/songkeys.h"
#include "metadata/genres.h"
#include "metadata/readid3tag.h"
#include "toolsapi/daycount.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

// Entry i is the folder of main genre i; entry 0 is the genre that AppendSong and ChangeSong fall
// back to for an out-of-range genre.
std::vector<std::string> DefaultMP3MoveSubDirs() {
  return {"Unsorted", "Alternative, Psychedelic, Punk, Funk", "Comedy", "German Rock",
          "Jazz, Blues, Latin, Reggae", "Mystic", "Oldies", "Rap", "Rock, Pop", "Soul, Soft",
          "Wave, Rave", "Trailers & Game-Soundtracks", "Party-Hits", "Hard Rock", "Metal",
          "Techno", "Trance", "Dance", "Hip-Hop", "Classic"};
}

TMusicDatabase::TMusicDatabase(TComponent* owner, TRuntime& runtime, TMessageFunctions& messages)
    : TComponent(owner),
      runtime_(runtime),
      messages_(messages),
      moveRootDir_(GetMusicDir()),
      moveSubDirs_(DefaultMP3MoveSubDirs()),
      namePattern_(kDefaultNamePattern),
      mediaProbe_(std::make_unique<TSystemMediaProbe>()) {
  // One slot per main genre, with the count kept as the object, so that Clear can zero the counts
  // without removing the slots.
  for (int g = 0; g < kMainGenreCount; ++g) genres_.Add("", 0);
}

TMusicDatabase::~TMusicDatabase() {
  BeginDestruction();
  delete autoSaveTimer_;
}

// ---- Song list

const TSongRecord& TMusicDatabase::Record(int index) const {
  // Songs and MutableRecord both rely on this check, so every indexed access outside the valid
  // range throws here.
  if (index < 0 || index >= Count())
    throw EMusicDatabaseException("Listenindex außerhalb des gültigen Bereichs (" + std::to_string(index) + ")");
  return *songs_[static_cast<std::size_t>(index)];
}

TSongRecord& TMusicDatabase::MutableRecord(int index) {
  // The records are owned non-const in songs_, so casting away const is sound, and the bounds
  // check is reused.
  return const_cast<TSongRecord&>(Record(index));
}

bool TMusicDatabase::SameSongFile(const std::string& a, const std::string& b, bool caseSensitive) const {
  // The mount table is needed only when one key is a CD key and the other a plain path; two keys
  // of the same kind compare without it.
  if (IsCDKey(a) != IsCDKey(b) && !a.empty() && !b.empty())
    return ::SameSongFile(a, b, caseSensitive, CurrentMountPoints());
  return ::SameSongFile(a, b, caseSensitive, {});
}

int TMusicDatabase::IndexOfFile(const std::string& fileName) const {
  if (fileName.empty()) return -1;
  // The mount table is read once per lookup, not once per song.
  std::vector<std::string> mounts;
  // This flag separates "not read yet" from an empty mount table, so the table is read at most
  // once per call.
  bool haveMounts = false;
  for (int i = 0; i < Count(); ++i) {
    const std::string& key = songs_[static_cast<std::size_t>(i)]->Tag().FileName;
    // Keys of different kinds are compared through the mounts; keys of the same kind must match
    // exactly, case included. The first match wins.
    if (IsCDKey(key) != IsCDKey(fileName)) {
      if (!haveMounts) {
        mounts = CurrentMountPoints();
        haveMounts = true;
      }
      if (::SameSongFile(key, fileName, true, mounts)) return i;
    } else if (key == fileName) {
      return i;
    }
  }
  return -1;
}

std::string TMusicDatabase::DisplayPath(const std::string& key) {
  std::uint32_t serial = 0;
  // Non-CD keys, keys whose serial cannot be parsed, and serial 0 come back unchanged.
  if (!IsCDKey(key) || !CDKeySerial(key, serial) || serial == 0) return key;
  // A key no longer than the prefix has an empty path part.
  const std::string rest = key.size() > kCDKeyPrefixLength ? key.substr(kCDKeyPrefixLength) : "";
  const int index = cdNames_.IndexOfObject(serial);
  if (index >= 0) return cdNames_.Strings(index) + rest;
  // Characters 1 to 8 of the key stand in as the name and are stored under the serial, so later
  // calls find them in cdNames_; this is why the method is not const.
  const std::string digits = key.substr(1, 8);
  cdNames_.Add(digits, serial);
  return digits + rest;
}

void TMusicDatabase::GetSongTag(int index, TID3Tag& tag, bool readFromFile) const {
  const TID3Tag& stored = Record(index).Tag();
  // A CD song's medium is found at play time; until then its stored record stands.
  if (!readFromFile || IsCDKey(stored.FileName)) {
    tag = stored;
    return;
  }
  TID3Tag read;
  ReadID3Tag(stored.FileName, read, TReadID3TagOptions{});
  // Values from the file win, but a field the file leaves at its "unset" value (0, 65535, -1,
  // genre 255 or more, an unknown format) keeps the stored value. For example, a file play count
  // of 0 against a stored 12 gives 12.
  read.FileName = stored.FileName;
  if (read.FormatText.empty() || read.FormatText == kUnknownFormatText) read.FormatText = stored.FormatText;
  if (read.Length == 0) read.Length = stored.Length;
  if (read.Bitrate == 0) read.Bitrate = stored.Bitrate;
  if (read.SampleRate == 0) read.SampleRate = stored.SampleRate;
  if (read.ChannelMode == 0) read.ChannelMode = stored.ChannelMode;
  if (read.Emphasis == 0) read.Emphasis = stored.Emphasis;
  if (read.FrameLength == 0) read.FrameLength = stored.FrameLength;
  if (read.PlayCount == 0) read.PlayCount = stored.PlayCount;
  if (read.Flags == 0) read.Flags = stored.Flags;
  if (read.PreviewPos == 65535) read.PreviewPos = stored.PreviewPos;
  if (read.MainGenre == 0 || read.MainGenre >= 255) read.MainGenre = stored.MainGenre;
  if (read.AddTime == 0 || read.AddTime == -1) read.AddTime = stored.AddTime;
  tag = std::move(read);
}

void TMusicDatabase::GetSongTag(const std::string& fileName, TID3Tag& tag, bool readFromFile) const {
  const int index = IndexOfFile(fileName);
  // A key that is no longer in the list throws instead of returning -1.
  if (index < 0) throw EMusicDatabaseException("Kann den Eintrag " + fileName + " nicht mehr finden.");
  GetSongTag(index, tag, readFromFile);
}

bool TMusicDatabase::IsBanned(const TID3Tag& tag) const {
  // Only an exact "Artist - Title" entry matches, as the list's IndexOf compares it.
  return bannList_.Count() > 0 && bannList_.IndexOf(tag.Artist + " - " + tag.Title) >= 0;
}

int TMusicDatabase::AddSong(const std::string& fileName, const TID3Tag& tag, bool noModify, bool noOverview,
                            bool /*overviewOnly: taken by the song cache's callers, no meaning here*/) {
  // Refused while BeginUpdate is active, so no song can be added in the middle of a deferred sort.
  if (IsUpdating()) return -1;
  if (!noOverview) {
    // A CD key whose medium is absent is taken as it is; a known path must exist.
    std::string path;
    std::error_code ec;
    // An unresolved key (its medium is absent) skips the existence check. The error_code form of
    // exists gives false on error, which also refuses the song.
    if (ResolveKey(fileName, false, path) && !std::filesystem::exists(path, ec)) return -1;
    if (IsBanned(tag)) {
      // A banned song is refused even when its file is deleted.
      if (autoDelBannedFiles_) DeleteSongFile(fileName, true);
      return -1;
    }
  }
  TID3Tag copy = tag;
  copy.FileName = fileName;
  return AppendSong(std::move(copy), noModify, noOverview);
}

int TMusicDatabase::AppendSong(TID3Tag&& tag, bool noModify, bool noOverview) {
  if (!noModify) SetModified(true);
  // An AddTime of 0 means unset and gets today's day count.
  if (tag.AddTime == 0) tag.AddTime = CurrentDayCount();
  if (tag.MainGenre > kMainGenreCount - 1) tag.MainGenre = 0;
  songs_.push_back(std::make_unique<TSongRecord>(std::move(tag)));
  int index = Count() - 1;
  if (!noOverview) {
    // The tag is written into the file only when overviews are counted and RenameAndMoveMP3s is
    // on.
    if (renameAndMove_) WriteTagOnAdd(songs_.back()->Tag().FileName, songs_.back()->Tag());
    CountSongIn(songs_.back()->Tag());
  }
  // While loading, the song stays at the end and the view is not resized; otherwise the returned
  // index is its sorted place.
  if (loadingCount_ == 0) index = ResortEntry(index);
  if (songListView_ != nullptr && loadingCount_ == 0) songListView_->SetItemCount(Count());
  if (!noOverview) FireChange(index, TChangeType::ctAdded);
  return index;
}

void TMusicDatabase::ChangeSong(int index, const TID3Tag& tag, bool resort) {
  TSongRecord& record = MutableRecord(index);
  // The old tag is copied before it is overwritten, because the recount needs the old groups.
  const TID3Tag old = record.Tag();
  TID3Tag& stored = record.MutableTag();
  stored = tag;
  // The key is kept; the FileName of the incoming tag is ignored.
  stored.FileName = old.FileName;
  if (stored.MainGenre > kMainGenreCount - 1) stored.MainGenre = 0;
  // One count moves from the old group to the new one only when the group changed. Artist and
  // album compare without case, so a change in case alone moves no count.
  const auto recount = [&](TOVType type, TOverviewList& list, const std::string& before,
                           const std::string& after, bool changed) {
    if (!changed) return;
    RemoveFromOVList(type, list, before);
    AddToOVList(type, list, after);
  };
  recount(TOVType::ovArtist, artists_, old.Artist, stored.Artist, !SameTextI(old.Artist, stored.Artist));
  recount(TOVType::ovAlbum, albums_, old.Album, stored.Album, !SameTextI(old.Album, stored.Album));
  // Years and lengths are compared by group, so an edit within the same group leaves the counts
  // alone.
  const std::string oldYear = YearGroup(YearNumber(old.Year)), newYear = YearGroup(YearNumber(stored.Year));
  recount(TOVType::ovYear, years_, oldYear, newYear, oldYear != newYear);
  const std::string oldLength = LengthGroup(old.Length), newLength = LengthGroup(stored.Length);
  recount(TOVType::ovLength, lengths_, oldLength, newLength, oldLength != newLength);
  recount(TOVType::ovGenre, genres_, std::to_string(old.MainGenre), std::to_string(stored.MainGenre),
          old.MainGenre != stored.MainGenre);
  SetModified(true);
  // Without a resort, or while updating, the song stays in place; the Sort in EndUpdate places it
  // later.
  if (!resort || IsUpdating()) {
    FireChange(index, TChangeType::ctChanged);
    return;
  }
  const int newIndex = ResortEntry(index);
  // A song that moved is reported as deleted at its old index and added at its new one.
  if (newIndex != index) {
    FireChange(index, TChangeType::ctDeleted);
    FireChange(newIndex, TChangeType::ctAdded);
  } else {
    FireChange(index, TChangeType::ctChanged);
  }
}

void TMusicDatabase::MoveSong(int from, int to) {
  // Both indices must be valid; `to` is a position in the list after the removal.
  auto record = std::move(songs_[static_cast<std::size_t>(from)]);
  songs_.erase(songs_.begin() + from);
  songs_.insert(songs_.begin() + to, std::move(record));
}

void TMusicDatabase::BeginUpdate() { ++updateCount_; }

void TMusicDatabase::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored; only the outermost one sorts.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Sort();
}

void TMusicDatabase::Clear(bool notify, bool keepFileName) {
  if (IsUpdating()) return;
  if (!keepFileName) fileName_.clear();
  songs_.clear();
  songs_.shrink_to_fit();
  lastHit_ = -1;
  updateFolders_.Clear();
  artists_.Clear();
  albums_.Clear();
  years_.Clear();
  lengths_.Clear();
  // The genre slots stay and only their counts are reset.
  for (int g = 0; g < genres_.Count(); ++g) genres_.SetObject(g, 0);
  SetModified(false);
  if (songListView_ != nullptr) songListView_->SetItemCount(0);
  FireOverviewChanged();
  if (notify) {
    // Index -1 with ctDeleted stands for the whole list.
    FireChange(-1, TChangeType::ctDeleted);
    if (OnClear) OnClear(this);
  }
}

void TMusicDatabase::FireChange(int index, TChangeType type) {
  if (OnChange) OnChange(this, index, type);
  if (propertyView_ != nullptr) propertyView_->Refresh();
  if (comparableView_ != nullptr) comparableView_->Refresh();
}

// ---- Properties

void TMusicDatabase::SetModified(bool value) {
  // OnModifiedChange fires only on a real change.
  if (modified_ == value) return;
  modified_ = value;
  if (OnModifiedChange) OnModifiedChange(this);
}

void TMusicDatabase::SetMP3MoveRootDir(const std::string& value) { moveRootDir_ = BSA(value); }

void TMusicDatabase::SetMP3MoveSubDirs(const std::vector<std::string>& lines) {
  std::vector<std::string> dirs;
  // For example, three lines give trimmed entries 0 to 2 and "Genre #3" onward; lines past the
  // genre count are dropped.
  for (int g = 0; g < kMainGenreCount; ++g)
    dirs.push_back(static_cast<std::size_t>(g) < lines.size() ? BSN(lines[static_cast<std::size_t>(g)])
                                                              : "Genre #" + std::to_string(g));
  moveSubDirs_ = std::move(dirs);
}

void TMusicDatabase::SetSongListView(TSongListViewLink* view) {
  songListView_ = view;
  if (view != nullptr) view->SetItemCount(Count());
}

void TMusicDatabase::SelectSong(int index) {
  if (songListView_ == nullptr || index < 0 || index >= Count()) return;
  // Every row is visited so that exactly one stays selected.
  for (int i = 0; i < Count(); ++i) songListView_->SetSelected(i, i == index);
  songListView_->SetFocusedIndex(index);
  songListView_->MakeVisible(index);
}

// ---- Operation protocol

void TMusicDatabase::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (OnCaptionChanged) OnCaptionChanged(this);
}

void TMusicDatabase::CheckBusy() {
  if (!busy_) return;
  messages_.ErrMessage("Warten Sie, bis der gerade laufende Vorgang beendet wurde oder brechen Sie ihn ab.");
  throw EMusicDatabaseAbort();
}

void TMusicDatabase::StartProgress(const std::string& descr, bool beginUpdate) {
  // Runs before anything is reset, so a running operation keeps its progress and caption.
  CheckBusy();
  progress_ = TProgressState{};
  if (OnStartProgress) OnStartProgress(this);
  SetCaption(std::string(kDatabaseCaption) + " - " + descr);
  busy_ = true;
  cancelRequested_ = false;
  // Pair it with EndProgress(true) to end the update and sort.
  if (beginUpdate) BeginUpdate();
}

bool TMusicDatabase::Progress(int cur, int max, int curSub, int maxSub, bool showProgress, bool resetCancel,
                              const std::string& descr, TProgressType type) {
  // Both -1 gives 0 of 0, whose percent is -1 (no bar); a maximum of -1 alone becomes 100.
  if (cur == -1 && max == -1) cur = max = 0;
  else if (max == -1) max = 100;
  if (curSub == -1 && maxSub == -1) curSub = maxSub = 0;
  else if (maxSub == -1) maxSub = 100;
  const auto percent = [](int c, int m) {
    // For example, 3 of 8 gives lround(37.5), which is 38.
    return m > 0 ? static_cast<int>(std::lround(100.0 / m * c)) : -1;
  };
  progress_ = {cur, max, curSub, maxSub, percent(cur, max), percent(curSub, maxSub), type, descr};
  if (showProgress) {
    if (OnProgress) OnProgress(this, cur, max, curSub, maxSub, type, descr);
    if (songListView_ != nullptr)
      songListView_->ShowProgress(cur, max, progress_.percent, curSub, maxSub, progress_.percentSub, type,
                                  descr);
  }
  // The message loop lets CancelOperation run during long loops; this is the only point of
  // re-entrancy.
  if (asynchronous_) runtime_.ProcessMessages();
  if (!cancelRequested_) return false;
  // With resetCancel false the flag stays set, so outer loops see the cancel too.
  if (resetCancel) cancelRequested_ = false;
  return true;
}

bool TMusicDatabase::SubProgress(int curSub, int maxSub, bool resetCancel, bool showProgress) {
  // Keeps the main values, description and type of the last report.
  return Progress(progress_.cur, progress_.max, curSub, maxSub, showProgress, resetCancel, progress_.descr,
                  progress_.type);
}

void TMusicDatabase::EndProgress(bool endUpdate) {
  // EndUpdate runs first, so its Sort runs while busy_ is still set.
  if (endUpdate) EndUpdate();
  busy_ = false;
  cancelRequested_ = false;
  SetCaption(kDatabaseCaption);
  progress_ = TProgressState{};
  if (OnEndProgress) OnEndProgress(this);
}

void TMusicDatabase::ResetProgress() {
  // Unlike EndProgress, busy_ and the cancel flag are left unchanged.
  progress_ = TProgressState{};
  if (OnResetProgress) OnResetProgress(this);
}
