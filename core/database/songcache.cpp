// The song cache: local copies of songs that live on CDs and removable media.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/database/filecopy.h"
#include "core/database/filemove.h"
#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"
#include "metadata/saveid3tag.h"
#include "platform/filesync.h"
#include "toolsapi/paths.h"

namespace {

namespace fs = std::filesystem;

// Only an existing regular file counts, so a directory or a failing stat gives false.
bool IsPresent(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string TMusicDatabase::ComputeCachePath(const TID3Tag& tag) const {
  // The path is moveRootDir_, then the sub-folder for the main genre (the first one when the genre
  // is out of range), then a name built from the tag and the file name below the CD key prefix. A
  // non-CD key or unset folders give an empty path.
  if (!IsCDKey(tag.FileName) || moveRootDir_.empty() || moveSubDirs_.empty()) return {};
  const std::size_t line = tag.MainGenre < moveSubDirs_.size() ? tag.MainGenre : 0;
  const std::string below = tag.FileName.size() > kCDKeyPrefixLength ? tag.FileName.substr(kCDKeyPrefixLength) : "";
  const std::string name = ExtractFileName(below);
  if (name.empty()) return {};
  return moveRootDir_ + moveSubDirs_[line] + "/" + CreateMP3Name(name, tag);
}

bool TMusicDatabase::GetCachePath(const TID3Tag& tag, std::string& path) {
  path.clear();
  if (!IsCDKey(tag.FileName)) return false;
  // The first lookup of a key computes the path, checks for the file, falls back to a ".wma" file
  // of the same name, and stores the result. Later lookups reuse that entry. Each call counts a
  // use and returns whether the copy exists.
  TCacheData* entry = cacheList_.Find(tag.FileName);
  if (entry == nullptr) {
    TCacheData data;
    data.FileName = ComputeCachePath(tag);
    if (!data.FileName.empty()) {
      data.Exists = IsPresent(data.FileName);
      if (!data.Exists) {
        const std::string wma = ChangeFileExt(data.FileName, ".wma");
        if (IsPresent(wma)) {
          data.FileName = wma;
          data.Exists = true;
        }
      }
    }
    data.Created = static_cast<std::uint32_t>(runtime_.TickCount());
    entry = &cacheList_.Add(tag.FileName, std::move(data));
  }
  ++entry->UseCount;
  path = entry->FileName;
  return entry->Exists;
}

void TMusicDatabase::SetCacheFile(const std::string& key, const std::string& file) {
  const TCacheData* old = cacheList_.Find(key);
  TCacheData data;
  data.FileName = file;
  data.Exists = IsPresent(file);
  // The use count carries over when the entry is replaced.
  data.UseCount = old != nullptr ? old->UseCount : 0;
  data.Created = static_cast<std::uint32_t>(runtime_.TickCount());
  cacheList_.Add(key, std::move(data));
}

bool TMusicDatabase::IsCached(const TID3Tag& tag) {
  std::string scratch;
  return GetCachePath(tag, scratch);
}

std::vector<std::string> TMusicDatabase::CachedCopies() {
  std::vector<std::string> copies;
  if (moveRootDir_.empty()) return copies;
  std::string path;
  for (const auto& s : songs_)
    if (IsCDKey(s->Tag().FileName) && GetCachePath(s->Tag(), path)) copies.push_back(path);
  std::sort(copies.begin(), copies.end());
  return copies;
}

bool TMusicDatabase::CopyToCache(const std::string& source, const std::string& target, int /*index*/,
                                 bool skipExisting, const TID3Tag& tag) {
  // An empty source counts as a cancel: cancelRequested_ makes CacheOneSong stop the command.
  if (source.empty()) {
    cancelRequested_ = true;
    return false;
  }
  if (IsPresent(target)) {
    if (skipExisting) return false;
    // The copy replaces an older one only when it is complete.
    ReleaseOpenedFile(target);
  }
  std::error_code ec;
  fs::create_directories(ExtractFileDir(target), ec);
  // An older copy is replaced only by a complete one; a file that appears
  // during the copy is kept.
  const TCopyReplace replace = IsPresent(target) ? TCopyReplace::rpReplace : TCopyReplace::rpKeepExisting;
  const TCopyResult r = CopyFileBeside(source, target, replace, TCopyMode::cmOwnerWritable,
                                       [this](std::uint64_t, std::uint64_t) {
                                         // Pending messages are processed during the copy when
                                         // asynchronous_ is set, so a cancel can arrive; a false
                                         // return from this callback ends the copy.
                                         if (asynchronous_) runtime_.ProcessMessages();
                                         return !cancelRequested_;
                                       });
  if (r != TCopyResult::crCopied) return false;
  // With renameAndMove_ the tag is written into the copy, and the file is released around the
  // write.
  if (renameAndMove_) {
    ReleaseOpenedFile(target);
    SaveID3Tag(target, tag, false, !IsMpegFile(target));
    UndoReleaseOpenedFile(tag);
  }
  return true;
}

void TMusicDatabase::MoveCacheCopy(const TID3Tag& oldTag, const TID3Tag& newTag) {
  if (!IsCDKey(oldTag.FileName)) return;
  std::string oldPath;
  if (!GetCachePath(oldTag, oldPath) || !IsPresent(oldPath)) {
    // No copy: the next lookup finds the path of the changed record.
    cacheList_.Erase(oldTag.FileName);
    return;
  }
  std::string newPath = ComputeCachePath(newTag);
  if (newPath.empty()) return;
  // A copy kept as ".wma" stays one.
  if (ExtractFileExtLower(oldPath) != ExtractFileExtLower(newPath)) newPath = ChangeFileExt(newPath, ExtractFileExt(oldPath));
  TCacheData* entry = cacheList_.Find(oldTag.FileName);
  if (newPath != oldPath) {
    ReleaseOpenedFile(oldPath);
    if (MoveFileNoReplace(oldPath, newPath) != TMoveResult::mrMoved) {
      // When the move fails, the copy and its cache entry keep the old path.
      messages_.ErrMessage("Kann die Datei " + oldPath + " nicht nach " + newPath + " verschieben.");
      return;
    }
    if (entry != nullptr) {
      entry->FileName = newPath;
      entry->Exists = true;
    }
  }
  if (renameAndMove_) SaveID3Tag(newPath, newTag, false, !IsMpegFile(newPath));
}

bool TMusicDatabase::CacheOneSong(int index, bool remove, int& treated) {
  // Returns whether the command goes on. It is true when there is nothing to do or the song was
  // handled, and false on a cancel or when the user picks Cancel.
  if (index < 0 || index >= Count()) return true;
  const TID3Tag tag = Songs(index);
  if (!IsCDKey(tag.FileName)) return true;
  std::string path;
  const bool exists = GetCachePath(tag, path);
  // An empty path means there is no copy location: the song is not a CD song or the cache folders
  // are unset.
  if (path.empty()) return true;
  TCacheData* entry = cacheList_.Find(tag.FileName);
  if (remove) {
    ReleaseOpenedFile(path);
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    RemoveFile(path);
    playerReleased_ = false;  // the file is gone: nothing to resume
    UndoReleaseOpenedFile(tag);
    if (!IsPresent(path)) {
      if (entry != nullptr) entry->Exists = false;
      // treated counts only copies that existed before the removal.
      if (exists) ++treated;
      FireChange(index, TChangeType::ctChanged);
      return true;
    }
    return messages_.MessageBox("Die Zwischenspeicherung " + path + " konnte nicht gelöscht werden. Trotzdem fortfahren?",
                                "Bestätigung", TMsgButtons::mbYesNoCancel, TMsgIcon::miQuestion) !=
           TModalResult::mrCancel;
  }
  // When caching, an existing copy is left as it is.
  if (exists && IsPresent(path)) return true;
  std::error_code ec;
  fs::create_directories(ExtractFileDir(path), ec);
  std::string source;
  // The source is resolved from the song's CD key; an empty result is handled as a cancel in
  // CopyToCache.
  ResolveKey(tag.FileName, true, source, false);
  if (CopyToCache(source, path, index, false, tag)) {
    if (entry != nullptr) entry->Exists = true;
    ++treated;
    FireChange(index, TChangeType::ctChanged);
    return true;
  }
  if (cancelRequested_) return false;
  return messages_.MessageBox("Die Datei " + path + " konnte nicht gecachet werden. Trotzdem fortfahren?",
                              "Bestätigung", TMsgButtons::mbYesNoCancel, TMsgIcon::miQuestion) !=
         TModalResult::mrCancel;
}

int TMusicDatabase::CacheSongs(bool remove, int which) {
  int treated = 0;
  // A non-negative which is a single song index, cached without a progress display or busy check;
  // negative values pick a set through SelectedSongs.
  if (which >= 0) {
    cancelRequested_ = false;
    CacheOneSong(which, remove, treated);
    return treated;
  }
  CheckBusy();
  const std::vector<int> songs = SelectedSongs(which);
  const bool all = which == kSelectAll;
  StartProgress(remove ? (all ? "Zwischenspeicherung aller Songs entfernen"
                              : "Zwischenspeicherung aller markierter Songs entfernen")
                       : (all ? "Zwischenspeichern aller Songs" : "Zwischenspeichern aller markierter Songs"),
                false);
  // Keys, not indices: a song may move while the command runs.
  std::vector<std::string> keys;
  for (const int i : songs) keys.push_back(Songs(i).FileName);
  try {
    const int n = static_cast<int>(keys.size());
    for (int i = 0; i < n; ++i) {
      if (Progress(i, n, 0, 0, true, false, "", 9) || cancelRequested_) break;
      // Each key is mapped back to its current index, and CacheOneSong skips an index that is out
      // of range.
      if (!CacheOneSong(IndexOfFile(keys[static_cast<std::size_t>(i)]), remove, treated)) break;
    }
  } catch (...) {
    EndProgress(false);
    throw;
  }
  EndProgress(false);
  return treated;
}
