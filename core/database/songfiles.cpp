// Songs and their files: pattern names, renaming and moving after an edit, the
// trash and the recycle folder, removing songs and the ban list.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/database/filemove.h"
#include "core/database/musicdatabase.h"
#include "core/database/namepattern.h"
#include "core/database/songkeys.h"
#include "metadata/saveid3tag.h"
#include "metadata/tagwritebatch.h"
#include "toolsapi/atomicfile.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"
#include "toolsapi/trash.h"

namespace {

namespace fs = std::filesystem;

// Longest file name (bytes) most Linux filesystems take.
constexpr std::size_t kMaxFileNameBytes = 255;

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// True for two names of one file (same device and inode), such as a hard link or a name that
// differs only in case on a case-insensitive filesystem; false when either name cannot be stat'ed.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string TMusicDatabase::CreateMP3Name(const std::string& fileName, const TID3Tag& tag) const {
  // The new name is text: an extension whose bytes are not UTF-8 is read in the
  // legacy code page like any stored 8-bit text.
  std::string ext = ExtractFileExt(fileName);
  if (!IsValidUtf8(ext)) ext = DecodeStored8Bit(ext);
  // The extension keeps at most half of the 255 bytes: a 300-byte name with ".mp3" is cut to 251
  // bytes, and the cut text is made a valid file name again.
  std::string name = MakeValidFileName(ExpandNamePattern(namePattern_, tag), TValidNameKind::vnFileName);
  // A long tag text must not make the name unusable: cut at a character.
  if (name.size() + ext.size() > kMaxFileNameBytes)
    name = MakeValidFileName(CutUtf8Bytes(name, kMaxFileNameBytes - std::min(ext.size(), kMaxFileNameBytes / 2)),
                             TValidNameKind::vnFileName);
  return ExtractFileDir(fileName) + name + ext;
}

std::string TMusicDatabase::RenameTarget(const std::string& key, const TID3Tag& tag) const {
  // With renaming off the key comes back unchanged, which UpdateMP3 treats as nothing to move.
  if (!renameAndMove_) return key;
  // Genre 0 and genres without an entry in moveSubDirs_ are not moved. The moved file's name is
  // built from its bare file name, so only the genre folder decides where it goes.
  if (moveAfterGenreChange_ && tag.MainGenre != 0 && tag.MainGenre < moveSubDirs_.size())
    return moveRootDir_ + moveSubDirs_[tag.MainGenre] + "/" + CreateMP3Name(ExtractFileName(key), tag);
  // Without a genre move the song gets its pattern name in its own folder.
  return CreateMP3Name(key, tag);
}

// Each release is recorded in tagEditorReleased_ and playerReleased_, so UndoReleaseOpenedFile
// hands back only what was taken. The player gets the resolved local path of a CD key, and nothing
// when that path is empty.
void TMusicDatabase::ReleaseOpenedFile(const std::string& key) {
  if (tagEditorView_ != nullptr && !tagEditorView_->ShownFile().empty() &&
      ::SameSongFile(tagEditorView_->ShownFile(), key, true, {})) {
    tagEditorView_->ReleaseFile();
    tagEditorReleased_ = true;
  }
  if (playerLink_ != nullptr) {
    std::string path = key;
    if (IsCDKey(key)) ResolveKey(key, false, path);
    if (!path.empty() && playerLink_->ReleaseFile(path)) playerReleased_ = true;
  }
}

void TMusicDatabase::UndoReleaseOpenedFile(const TID3Tag& tag) {
  // Both flags are cleared on every call, whether or not anything is handed back.
  if (tagEditorView_ != nullptr && tagEditorReleased_) tagEditorView_->ShowTag(tag);
  tagEditorReleased_ = false;
  if (playerReleased_ && playerLink_ != nullptr) {
    playerReleased_ = false;
    std::string path = tag.FileName;
    if (IsCDKey(path)) ResolveKey(tag.FileName, false, path);
    if (!path.empty()) playerLink_->ResumeFile(path);
  }
  playerReleased_ = false;
}

void TMusicDatabase::WriteTagOnAdd(const std::string& key, const TID3Tag& tag) {
  if (IsCDKey(key)) return;  // a medium of the collection, not a place to write
  ReleaseOpenedFile(key);
  SaveID3Tag(key, tag, false, !IsMpegFile(key));
  UndoReleaseOpenedFile(tag);
}

// Returns false only when the user chose to delete the source, which removes the song. A failed
// move still returns true, with newTag.FileName left at the old key. Choosing neither button hands
// back the released files and aborts with EMusicDatabaseAbort.
bool TMusicDatabase::MoveForUpdate(const std::string& key, int& index, const std::string& target,
                                   TID3Tag& newTag) {
  ReleaseOpenedFile(key);
  struct stat st {};
  // A read-only file gets the owner write bit before the move and the tag save that follows; a
  // failing chmod is ignored.
  if (::stat(key.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) ::chmod(key.c_str(), st.st_mode | S_IWUSR);
  if (FileExists(target) && !SameFile(key, target)) {
    const int answer = messages_.ExtMessage("Die Datei " + target + " existiert bereits.", "Bestätigung",
                                            {"Ziel löschen", "Quelle löschen"}, true);
    if (answer == 0) {
      const int other = IndexOfFile(target);
      // RemoveSong refuses while an update runs; the caller's index moves down only when a song
      // before it really left the list.
      if (other >= 0 && RemoveSong(other) && other < index) --index;
      DeleteSongFile(target, false);
    } else if (answer == 1) {
      RemoveSong(index);
      DeleteSongFile(key, false);
      return false;
    } else {
      UndoReleaseOpenedFile(Songs(index));
      throw EMusicDatabaseAbort();
    }
  }
  const bool same = SameFile(key, target);
  if (!same) {
    // A tag save of the file still waiting is written under its old name first.
    if (TTagWriteBatch* batch = TTagWriteBatch::Current(); batch != nullptr && batch->Holds(key)) batch->Flush();
    JournalMove(key, target);
  }
  const TMoveResult result = same ? TMoveResult::mrTargetExists : MoveFileNoReplace(key, target);
  if (result == TMoveResult::mrMoved) {
    newTag.FileName = target;
  } else {
    messages_.ErrMessage("Kann die Datei " + key + " nicht nach " + target + " verschieben.");
  }
  return true;
}

// The key is reread from the record at index. A song whose resolved file is gone is dropped unless
// an update runs, and an empty resolved path skips this check.
void TMusicDatabase::UpdateMP3(const std::string& /*key: the stored one is used*/, int index, bool rename,
                               TID3Tag newTag) {
  if (index < 0 || index >= Count()) return;
  const std::string key = Songs(index).FileName;
  newTag.FileName = key;
  std::string path;
  ResolveKey(key, false, path);
  if (!path.empty() && !FileExists(path)) {
    if (!IsUpdating()) RemoveSong(index);
    return;
  }
  SetModified(true);
  playerReleased_ = false;
  // CD songs keep their key; with renaming on, their cache copy is moved instead further down.
  if (rename && !IsCDKey(key)) {
    const std::string target = RenameTarget(key, newTag);
    // SameTextI ignores case, so a target that differs only in case counts as the same name and
    // nothing is moved.
    if (!SameTextI(target, key) && !MoveForUpdate(key, index, target, newTag)) return;
  }
  ReleaseOpenedFile(newTag.FileName);
  if (renameAndMove_ && !IsCDKey(newTag.FileName))
    SaveID3Tag(newTag.FileName, newTag, false, !IsMpegFile(newTag.FileName));
  // MutableTag drops the record's cached sort keys, so its path key is rebuilt from the new name.
  if (newTag.FileName != key) MutableRecord(index).MutableTag().FileName = newTag.FileName;
  if (rename && renameAndMove_ && IsCDKey(key)) MoveCacheCopy(Songs(index), newTag);
  ChangeSong(index, newTag, true);
  UndoReleaseOpenedFile(newTag);
}

void TMusicDatabase::ReplaceSongFile(int index, const std::string& newFile) {
  if (index < 0 || index >= Count() || newFile.empty()) return;
  MutableRecord(index).MutableTag().FileName = newFile;
  SetModified(true);
}

std::string TMusicDatabase::RecycleFolder() const {
  // An empty recycleFolder_ means the folder kRecycleFolderName in the data directory.
  return recycleFolder_.empty() ? GetDataDir() + kRecycleFolderName + "/" : BSA(recycleFolder_);
}

bool TMusicDatabase::DeleteSongFile(const std::string& path, bool banned) {
  // Nothing is deleted for an empty path or a CD key, and true is returned.
  if (path.empty() || IsCDKey(path)) return true;
  ReleaseOpenedFile(path);
  // The trash_ hook, when set, takes the place of MoveToBin; the file goes to the recycle folder
  // only when the one chosen fails.
  if (trash_ ? trash_(path) : MoveToBin(path)) return true;
  // The recycle folder never loses a file: a taken name gets a free one.
  const std::string folder = RecycleFolder();
  std::error_code ec;
  // Errors creating the folder are ignored here; a missing folder makes the move below fail and
  // reach the error message.
  fs::create_directories(folder, ec);
  const std::string target = FreeFileName(folder + ExtractFileName(path));
  if (!target.empty() && MoveFileNoReplace(path, target) == TMoveResult::mrMoved) return true;
  messages_.ErrMessage(banned ? "Kann die in der Bann-Liste eingetragene Datei " + path +
                                    " nicht in den Papierkorb verschieben."
                              : "Kann die Datei " + path + " nicht in den Papierkob verschieben.");
  return false;
}

bool TMusicDatabase::RemoveSong(int index) {
  // Nothing is removed while an update runs, and callers see false.
  if (index < 0 || index >= Count() || IsUpdating()) return false;
  EraseSong(index);
  return true;
}

void TMusicDatabase::EraseSong(int index) {
  SetModified(true);
  CountSongOut(Songs(index));
  songs_.erase(songs_.begin() + index);
  // A last hit still inside the list is kept, though it may now point at the following song.
  if (lastHit_ >= Count()) lastHit_ = -1;
  if (songListView_ != nullptr) songListView_->SetItemCount(Count());
  FireChange(index, TChangeType::ctDeleted);
}

void TMusicDatabase::RemoveSongByKey(const std::string& key) {
  const int index = IndexOfFile(key);
  if (index < 0) throw EMusicDatabaseException("Kann den Eintrag " + key + " nicht (mehr) finden.");
  RemoveSong(index);
}

int TMusicDatabase::RemoveMarkedSongs(bool fromDisk, bool ban) {
  if (songListView_ == nullptr) return 0;
  std::vector<int> marked;
  for (int i = 0; i < Count(); ++i)
    if (songListView_->IsSelected(i)) marked.push_back(i);
  if (marked.empty()) return 0;
  const char* question =
      ban ? "Sollen wirklich alle markierten Songs aus der Datenbank und vom Datenträger entfernt, sowie in die "
            "Bannlist aufgenommen werden?"
      : fromDisk ? "Sollen wirklich alle markierten Songs aus der Datenbank und vom Datenträger entfernt werden?"
                 : "Sollen wirklich alle markierten Songs aus der Datenbank entfernt werden?";
  // Declining the warning removes nothing and returns 0.
  if (!messages_.WarnMessage(question)) return 0;
  int removed = 0;
  // From the end, so that the indices of the songs still to go stay valid.
  for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
    const TID3Tag& song = Songs(*it);
    // Entries take the form "Artist - Title", the same text the ban file keeps one per line.
    if (ban) bannList_.Add(song.Artist + " - " + song.Title, 0);
    // A failed delete keeps the file; the song still leaves the database.
    if (fromDisk && !IsCDKey(song.FileName)) DeleteSongFile(song.FileName, ban);
    if (RemoveSong(*it)) ++removed;
  }
  SaveIfAutoSaveAll();
  return removed;
}

void TMusicDatabase::RemoveMarked(bool fromDisk) { RemoveMarkedSongs(fromDisk, false); }

void TMusicDatabase::RemoveMarkedAndBan() { RemoveMarkedSongs(true, true); }

void TMusicDatabase::LoadBannList(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  // A missing or unreadable file leaves the current ban list as it was.
  if (!in) return;
  bannList_.Clear();
  std::string line;
  while (std::getline(in, line)) {
    // Lines ending in CR LF lose the CR, empty lines are skipped, and the rest are decoded as
    // stored 8-bit text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) bannList_.Add(DecodeStored8Bit(line), 0);
  }
}

void TMusicDatabase::SaveBannList(const std::string& fileName) const {
  std::string text;
  for (int i = 0; i < bannList_.Count(); ++i) text += bannList_.Strings(i) + "\n";
  // Each entry goes on its own line ending in LF, written through WriteFileAtomic with mode 0644.
  WriteFileAtomic(fileName, text, 0644);
}
