// TPlayList: entries, records, links and settings.

#include "core/playlist/playlist.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "core/database/collationkey.h"
#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlistsettings.h"
#include "metadata/readid3tag.h"
#include "toolsapi/rwreg.h"

namespace {

constexpr const char* kNoDatabase =
    "Zugriff auf die MusicDatenbank nicht mmöglich, da auf MusicDatabase kein Wert zugewiesen wurde";

bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TPlayList::TPlayList(TComponent* owner, TMessageFunctions& messages)
    : TComponent(owner),
      messages_(messages),
      playOrder_(kDefaultPlayOrder),
      scan_(kDefaultScan),
      scanTime_(kDefaultScanTime),
      repeatAll_(kDefaultRepeatAll),
      copyBeforePlay_(kDefaultCopyMp3sBeforePlay) {}

// Unlinks this list from each peer that still points back at it, then forgets every link before
// destruction begins.
TPlayList::~TPlayList() {
  // The components around drop their references while this one is still whole.
  if (playSound_ != nullptr && playSound_->PlayList() == this) playSound_->SetPlayList(nullptr);
  if (musicDatabase_ != nullptr) musicDatabase_->SetOptionsClient(TOptionsSlot::osPlayList, nullptr);
  if (musicDatabase_ != nullptr && musicDatabase_->SongQueue() == this) musicDatabase_->SetSongQueue(nullptr);
  if (remoteControl_ != nullptr) remoteControl_->SetPlayListRef(nullptr);
  if (visPlayList_ != nullptr) visPlayList_->PlayListGone();
  playSound_ = nullptr;
  musicDatabase_ = nullptr;
  remoteControl_ = nullptr;
  remoteComponent_ = nullptr;
  visPlayList_ = nullptr;
  BeginDestruction();
}

// ---- Entries

void TPlayList::CheckIndex(int index) const {
  // Valid range is 0..Count()-1; the message carries the bad index.
  if (index < 0 || index >= Count())
    throw EPlayListException("PlayList-Index außerhalb des gültigen Bereichs (" + std::to_string(index) + ")");
}

void TPlayList::FireChange(int index, TChangeType type) {
  if (OnChange) OnChange(this, index, type);
}

const std::string& TPlayList::Entry(int index) const {
  CheckIndex(index);
  return entries_[static_cast<std::size_t>(index)].Key;
}

const TID3Tag* TPlayList::EntryRecord(int index) const {
  CheckIndex(index);
  return entries_[static_cast<std::size_t>(index)].Record.get();
}

int TPlayList::IndexOfEntry(const std::string& key) const {
  // Linear scan, first exact match wins.
  const std::string& wanted = key.empty() ? currentEntry_ : key;
  for (int i = 0; i < Count(); ++i)
    if (entries_[static_cast<std::size_t>(i)].Key == wanted) return i;
  return -1;
}

void TPlayList::InsertFile(int index, const std::string& fileName) {
  // Count() itself is allowed (append); any other out-of-range index goes to CheckIndex, which
  // throws.
  if (index < 0 || index > Count()) CheckIndex(index);
  entries_.insert(entries_.begin() + index, TEntry{fileName, nullptr});
  FireChange(index, TChangeType::ctAdded);
}

void TPlayList::InsertSong(int index, int songIndex) {
  if (musicDatabase_ == nullptr) throw EPlayListException(kNoDatabase);
  if (index < 0 || index > Count()) CheckIndex(index);
  // The entry gets its own copy of the database record; its key is the record's FileName.
  auto record = std::make_unique<TID3Tag>(musicDatabase_->Songs(songIndex));
  std::string key = record->FileName;
  entries_.insert(entries_.begin() + index, TEntry{std::move(key), std::move(record)});
  FireChange(index, TChangeType::ctAdded);
}

void TPlayList::Delete(int index) {
  CheckIndex(index);
  // Only the first occurrence of the key leaves the ForwardQueue; History is not touched.
  forwardQueue_.Remove(entries_[static_cast<std::size_t>(index)].Key);
  entries_.erase(entries_.begin() + index);
  FireChange(index, TChangeType::ctDeleted);
}

void TPlayList::Clear() {
  entries_.clear();
  forwardQueue_.Clear();
  // Index -1 tells listeners the whole list changed.
  FireChange(-1, TChangeType::ctDeleted);
}

void TPlayList::Move(int curIndex, int newIndex) {
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  if (curIndex == newIndex) return;
  // newIndex is the final position after removal: moving 1 to 3 in [A,B,C,D] gives [A,C,D] and
  // then [A,C,D,B].
  TEntry entry = std::move(entries_[static_cast<std::size_t>(curIndex)]);
  entries_.erase(entries_.begin() + curIndex);
  entries_.insert(entries_.begin() + newIndex, std::move(entry));
  movedFrom_ = curIndex;
  movedTo_ = newIndex;
  FireChange(newIndex, TChangeType::ctMoved);
  // MovedFrom and MovedTo are meaningful only inside the OnChange call.
  movedFrom_ = movedTo_ = -1;
}

void TPlayList::Sort() {
  std::vector<std::string> keys;
  keys.reserve(entries_.size());
  // Each collation key is computed once. The index order is stable-sorted so entries with equal
  // keys keep their order, then the entries are moved over.
  for (const auto& e : entries_) keys.push_back(MakeCollationKey(e.Key));
  std::vector<std::size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<TEntry> sorted;
  sorted.reserve(entries_.size());
  for (std::size_t i : order) sorted.push_back(std::move(entries_[i]));
  entries_ = std::move(sorted);
  FireChange(-1, TChangeType::ctChanged);
}

void TPlayList::GetEntrySong(int index, bool refresh, TID3Tag& song, bool askForMedium) {
  CheckIndex(index);
  TEntry& entry = entries_[static_cast<std::size_t>(index)];
  // A cached record is handed out as is unless refresh asks for a new read.
  if (!refresh && entry.Record != nullptr) {
    song = *entry.Record;
    return;
  }
  std::string path = entry.Key;
  // With a database the key must resolve, or the result is an empty record; without one the key is
  // used as the path.
  if (musicDatabase_ != nullptr && !musicDatabase_->ResolveKey(entry.Key, askForMedium, path)) path.clear();
  if (path.empty()) {
    song = TID3Tag{};
    return;
  }
  auto record = std::make_unique<TID3Tag>();
  ReadID3Tag(path, *record, TReadID3TagOptions{});
  // The record keeps the entry's identity (a CD key stays a CD key).
  record->FileName = entry.Key;
  song = *record;
  // The new record replaces any earlier one, so later calls without refresh reuse it.
  entries_[static_cast<std::size_t>(index)].Record = std::move(record);
}

std::string TPlayList::ResolveEntry(int index, bool askForMedium) {
  const std::string& key = Entry(index);
  std::string path = key;
  if (musicDatabase_ != nullptr) {
    TID3Tag song;
    // Reads and caches the entry's record, if not yet present, before the key is resolved.
    GetEntrySong(index, false, song, true);
    if (!musicDatabase_->ResolveKey(key, askForMedium, path)) path.clear();
  }
  // A file that is gone cannot be played: the player would open nothing and
  // the queue would stand still.
  if (!path.empty() && !IsExistingFile(path)) path.clear();
  // Empty means unresolved or not an existing regular file.
  return path;
}

std::string TPlayList::ResolveQuietly(int index) {
  std::string path = Entry(index);
  // No medium is asked for; without a database the key itself must be an existing file.
  if (musicDatabase_ != nullptr && !musicDatabase_->ResolveKey(Entry(index), false, path)) return {};
  return IsExistingFile(path) ? path : std::string();
}

std::string TPlayList::ResolveForSave(int index) {
  const std::string& key = Entry(index);
  std::string path = key;
  // Unlike ResolveEntry, the path is not checked for existence.
  if (musicDatabase_ != nullptr && !musicDatabase_->ResolveKey(key, false, path)) path.clear();
  return path;
}

void TPlayList::MarkSong(int index) {
  // -1 takes the visual list's focused entry; without a visual list nothing happens.
  if (index == -1) {
    if (visPlayList_ == nullptr) return;
    index = visPlayList_->FocusedIndex();
  }
  // A missing database or an out-of-range index is silently ignored.
  if (musicDatabase_ == nullptr || index < 0 || index >= Count()) return;
  const int song = musicDatabase_->IndexOfFile(Entry(index));
  if (song >= 0) musicDatabase_->SelectSong(song);
}

void TPlayList::RemoveUnavailable() {
  if (musicDatabase_ == nullptr) return;
  // Runs backwards so that Delete's shifting does not skip entries; each deletion fires its own
  // ctDeleted.
  for (int i = Count() - 1; i >= 0; --i) {
    std::string path;
    if (!musicDatabase_->ResolveKey(Entry(i), false, path) || path.empty() || !IsExistingFile(path)) Delete(i);
  }
}

// ---- Properties

void TPlayList::ApplyAutoStop() {
  // Scanning off means AutoStop 0; on, the player stops after ScanTime.
  if (playSound_ != nullptr) playSound_->SetAutoStop(scan_ ? scanTime_ : 0);
}

void TPlayList::SetScan(bool value) {
  // An unchanged value does not touch the player.
  if (value == scan_) return;
  scan_ = value;
  ApplyAutoStop();
}

void TPlayList::SetScanTime(std::int32_t value) {
  if (value == scanTime_) return;
  scanTime_ = value;
  ApplyAutoStop();
}

void TPlayList::RefreshVisual() {
  if (visPlayList_ != nullptr) visPlayList_->Refresh();
}

// ---- Links

void TPlayList::SetMusicDatabase(TMusicDatabase* value) {
  if (value == musicDatabase_) return;
  if (musicDatabase_ != nullptr) {
    // The old database is released: no more free notification, our options slot cleared, and its
    // song queue cleared only if it is still this list.
    RemoveFreeNotification(musicDatabase_);
    musicDatabase_->SetOptionsClient(TOptionsSlot::osPlayList, nullptr);
    if (musicDatabase_->SongQueue() == this) musicDatabase_->SetSongQueue(nullptr);
  }
  musicDatabase_ = value;
  if (value == nullptr) return;
  FreeNotification(value);
  value->SetOptionsClient(TOptionsSlot::osPlayList, this);
  // The new database takes this list as options client and as song queue, replacing whatever was
  // there.
  value->SetSongQueue(this);
}

int TPlayList::EnqueueSong(int songIndex) {
  InsertSong(Count(), songIndex);
  // The appended entry is always last, so its index is Count()-1.
  return Count() - 1;
}

// Queued plays never cross-fade, and always may ask for a medium, fall back and go into History.
bool TPlayList::PlayQueued(int entry) { return PlayEntry(entry, false, true, true, true); }

void TPlayList::SetPlaySound(TPlaySound* value) {
  if (value == playSound_) return;
  TPlaySound* old = playSound_;
  // Cleared first so that the reference stays null when value is null; for a new player it is set
  // by the callback.
  playSound_ = nullptr;
  if (old != nullptr && old->PlayList() == this) old->SetPlayList(nullptr);
  // The player's SetPlayList calls back SetPlaySoundRef.
  if (value != nullptr) value->SetPlayList(this);
}

void TPlayList::SetPlaySoundRef(TPlaySound* playSound) { playSound_ = playSound; }

void TPlayList::SetRemoteControl(TPlayListPeer* value) {
  if (value == remoteControl_) return;
  if (remoteControl_ != nullptr) {
    // The free notification was registered on the peer's component, so it is removed from that.
    RemoveFreeNotification(remoteComponent_);
    remoteControl_->SetPlayListRef(nullptr);
  }
  remoteControl_ = value;
  remoteComponent_ = nullptr;
  if (value == nullptr) return;
  // The component is kept so that Notification can tell when the peer goes away.
  remoteComponent_ = &value->PeerComponent();
  FreeNotification(remoteComponent_);
  value->SetPlayListRef(this);
}

void TPlayList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Only removals matter: the pointer to the departing component is dropped without calling back
  // into it.
  if (operation != TOperation::opRemove) return;
  if (component == musicDatabase_) musicDatabase_ = nullptr;
  if (component == playSound_) playSound_ = nullptr;
  if (component == remoteComponent_) {
    remoteControl_ = nullptr;
    remoteComponent_ = nullptr;
  }
}

// ---- Settings

void TPlayList::ReadOptionsFromReg(TRWReg& reg) {
  std::int32_t order = 0;
  // A stored order outside the enumeration is ignored and the current one kept.
  if (reg.R(kRegPlayOrder, order) && order >= 0 && order < kPlayOrderCount)
    SetPlayOrder(static_cast<TPlayOrder>(order));
  bool flag = false;
  // Each value that cannot be read leaves its setting unchanged; SetScan and SetScanTime pass a
  // change on to the player.
  if (reg.R(kRegScan, flag)) SetScan(flag);
  std::int32_t scanTime = 0;
  if (reg.R(kRegScanTime, scanTime)) SetScanTime(scanTime);
  if (reg.R(kRegRepeatAll, flag)) SetRepeatAll(flag);
  if (reg.R(kRegCopyMp3sBeforePlay, flag)) SetCopyMp3sBeforePlay(flag);
}

void TPlayList::WriteOptionsToReg(TRWReg& reg) {
  // The play order is stored as its 32-bit number, the form ReadOptionsFromReg accepts back.
  reg.W(kRegPlayOrder, static_cast<std::int32_t>(playOrder_));
  reg.W(kRegScan, scan_);
  reg.W(kRegScanTime, scanTime_);
  reg.W(kRegRepeatAll, repeatAll_);
  reg.W(kRegCopyMp3sBeforePlay, copyBeforePlay_);
}
