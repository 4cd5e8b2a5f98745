// Grouped writes of the database: the journal folder, the move journal and the
// recovery at start.

#include "core/database/writegroups.h"

#include <sys/stat.h>

#include "core/database/musicdatabase.h"
#include "metadata/writejournal.h"
#include "platform/filesync.h"
#include "toolsapi/folders.h"

std::string JournalFolderOf(const std::string& databaseFile) {
  if (databaseFile.empty()) return GetDataDir();
  return FolderOfPath(databaseFile);
}

std::string RecoverUnfinishedWrites(const std::string& databaseFile) {
  const int repaired = RecoverWriteJournals(JournalFolderOf(databaseFile));
  return repaired < 0 ? std::string() : RecoveryLine(repaired);
}

void TMusicDatabase::JournalMove(const std::string& from, const std::string& to) {
  if (!moveJournal_) moveJournal_ = std::make_shared<TWriteJournal>(JournalFolderOf(fileName_), "moves");
  TJournalEntry e;
  e.Kind = TJournalEntry::TKind::Move;
  e.Path = from;
  e.Other = to;
  e.Database = fileName_;
  // The saved database's identity now: a save after the move replaces it.
  struct stat st{};
  if (!fileName_.empty() && ::stat(fileName_.c_str(), &st) == 0) {
    e.Device = static_cast<std::uint64_t>(st.st_dev);
    e.Inode = static_cast<std::uint64_t>(st.st_ino);
  }
  // Without a journal the move still goes ahead, as it did before there was one.
  moveJournal_->Append({e});
}

void TMusicDatabase::ForgetJournaledMoves() {
  if (moveJournal_) moveJournal_->Remove();
  moveJournal_.reset();
}
