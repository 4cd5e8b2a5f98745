#pragma once
// The undo journal of grouped file writes. Before a group of tag writes is
// done in place (or its new files renamed over the old ones), and before a
// song's file is moved, what is needed to undo it goes into a journal file in
// the data folder and is flushed. After a crash, RecoverWriteJournals finds
// journals whose process is gone and makes every file whole again:
// - a region written in place gets its old bytes back, unless the new bytes
//   are complete (their checksum matches): then the file is kept as it is;
// - a new file beside its target that was not yet renamed is removed (also
//   one of a process that is gone whose name the journal does not hold);
// - a moved file goes back under its old name unless the database was saved
//   after the move, then a file still under its old name takes the new one.
// Each entry carries its own checksum; the entries after a torn one are
// ignored (the writes they protect had not started). Applying a journal twice
// changes nothing more.
//
// File layout: "MVXJRNL1", then entries: length (u32 LE), CRC-32 of the
// payload (u32 LE), payload. A payload holds the entry's fields in order:
// kind (u8), three strings (u32 LE length + bytes), six u64 LE numbers, the old
// bytes (u32 LE length + bytes), the new bytes' length and CRC-32 (u32 LE).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr char kJournalMagic[] = "MVXJRNL1";
inline constexpr std::size_t kJournalMagicSize = 8;
// A payload longer than this is taken for a torn length field.
inline constexpr std::uint32_t kMaxJournalEntry = 64u * 1024 * 1024;

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

struct TJournalEntry {
  enum class TKind : std::uint8_t { InPlace = 1, Rename = 2, Move = 3 };
  TKind Kind = TKind::InPlace;
  // InPlace: the file. Rename: the target. Move: the old path.
  std::string Path;
  // Rename: the new file beside the target. Move: the new path.
  std::string Other;
  // Move: the database file whose identity tells whether it was saved since.
  std::string Database;
  // InPlace: the file's identity. Move: the database file's (0, 0: none yet).
  std::uint64_t Device = 0, Inode = 0;
  std::uint64_t OldSize = 0, NewSize = 0, Offset = 0, Reserved = 0;
  std::vector<std::uint8_t> OldBytes;
  std::uint32_t NewLength = 0, NewChecksum = 0;

  bool operator==(const TJournalEntry&) const = default;
};

std::vector<std::uint8_t> EncodeJournalEntry(const TJournalEntry& entry);
// The header followed by the entries.
std::vector<std::uint8_t> EncodeJournal(const std::vector<TJournalEntry>& entries);
// The entries of a journal up to the first torn or damaged one; none when the
// header is wrong. Safe on any bytes.
std::vector<TJournalEntry> DecodeJournal(std::span<const std::uint8_t> bytes);

// A journal file of this process: "<folder>/melvox-<what>-<pid>.journal".
class TWriteJournal {
public:
  TWriteJournal(const std::string& folder, const std::string& what);
  ~TWriteJournal();
  TWriteJournal(const TWriteJournal&) = delete;
  TWriteJournal& operator=(const TWriteJournal&) = delete;

  // Adds entries to those written, and flushes unless told not to (the file
  // is made the first time, its folder flushed then). False (errno set) on failure.
  bool Append(const std::vector<TJournalEntry>& entries, bool flush = true);
  // Empties the journal without a flush: what it held is done and durable, so
  // the entries would all be found finished anyway.
  void Clear();
  // Removes the file.
  void Remove();
  const std::string& Path() const { return path_; }
  bool Empty() const { return size_ <= kJournalMagicSize; }

private:
  bool Open();

  std::string folder_, path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Applies and removes the journals in `folder` whose process is gone (this
// process's own are taken as left over by an earlier one with the same id).
// Returns the number of files repaired (put back, removed or renamed); -1 when
// no journal was found.
int RecoverWriteJournals(const std::string& folder);
// Applies entries (of one journal, in order); returns the files repaired.
int ApplyJournalEntries(const std::vector<TJournalEntry>& entries);
// The line a program shows after recovering `repaired` files.
std::string RecoveryLine(int repaired);
