/*
 * Keeps an undo journal of file changes on disk and replays the journals left by processes that
 * died. Each entry is stored as its length, a CRC-32 and a little-endian payload, after a magic
 * header. TWriteJournal appends entries to a file named with the process id and truncates it back
 * to the header once the changes are durable. RecoverWriteJournals finds journals whose process is
 * gone, decodes each up to its first damaged entry and hands the entries to ApplyJournalEntries.
 * That function rolls back incomplete in-place writes, removes leftover new files and redoes or
 * undoes moves.
 */
#include "metadata/writejournal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/filesync.h"

namespace {

constexpr char kJournalPrefix[] = "melvox-";
constexpr char kJournalSuffix[] = ".journal";

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zero bytes.
std::array<std::array<std::uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::uint32_t n = 0; n < 256; ++n)
    for (std::size_t k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

// Little-endian, lowest byte first, as TPayloadReader reads it back.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 32-bit length prefix, then the bytes themselves.
void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  PutU32(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutString(std::vector<std::uint8_t>& out, const std::string& s) {
  PutBytes(out, std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

// Reads the fields of a payload; every read checks what is left.
class TPayloadReader {
public:
  explicit TPayloadReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Every read checks what is left first, so a truncated payload or an oversized length gives
  // false instead of a read past the span.
  bool U8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[at_++]) << (8 * i);
    return true;
  }
  bool U64(std::uint64_t& v) {
    if (left() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes_[at_++]) << (8 * i);
    return true;
  }
  bool Bytes(std::vector<std::uint8_t>& v) {
    std::uint32_t n = 0;
    if (!U32(n) || left() < n) return false;
    v.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
  }
  bool String(std::string& s) {
    std::vector<std::uint8_t> v;
    if (!Bytes(v)) return false;
    s.assign(v.begin(), v.end());
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

private:
  std::size_t left() const { return bytes_.size() - at_; }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The kind must be 1 to 3, the field order must match AppendEntry, and the payload must end
// exactly after NewChecksum; any trailing byte rejects the entry.
bool DecodeEntry(std::span<const std::uint8_t> payload, TJournalEntry& e) {
  TPayloadReader r(payload);
  std::uint8_t kind = 0;
  if (!r.U8(kind) || kind < 1 || kind > 3) return false;
  e.Kind = static_cast<TJournalEntry::TKind>(kind);
  return r.String(e.Path) && r.String(e.Other) && r.String(e.Database) && r.U64(e.Device) && r.U64(e.Inode) &&
         r.U64(e.OldSize) && r.U64(e.NewSize) && r.U64(e.Offset) && r.U64(e.Reserved) && r.Bytes(e.OldBytes) &&
         r.U32(e.NewLength) && r.U32(e.NewChecksum) && r.AtEnd();
}

// Only a regular file is read, and the non-blocking open keeps a FIFO with a journal's name from
// blocking. A failed read still gives true with an empty buffer, which decodes to no entries.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    const std::int64_t done = PReadFully(fd, 0, out);
    out.resize(done < 0 ? 0 : static_cast<std::size_t>(done));
  }
  ::close(fd);
  return ok;
}

bool ReadAt(int fd, std::uint64_t offset, std::vector<std::uint8_t>& out) {
  return PReadFully(fd, offset, out) == static_cast<std::int64_t>(out.size());
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The regions of one file written in place: kept when all their new bytes are
// complete, else all old bytes go back (a tag is never left half new).
int ApplyInPlace(const std::vector<const TJournalEntry*>& regions) {
  // Path, device, inode and both sizes come from the first region. A file that is gone, not
  // regular or replaced by another inode is left alone.
  const TJournalEntry& f = *regions.front();
  const int fd = ::open(f.Path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st{};
  int repaired = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == f.Device &&
      static_cast<std::uint64_t>(st.st_ino) == f.Inode) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The file counts as new only when its size is NewSize and every region's bytes match
    // NewChecksum. A crash after the first of two regions leaves the second old, so both get their
    // old bytes back.
    bool allNew = size == f.NewSize;
    for (const TJournalEntry* e : regions) {
      std::vector<std::uint8_t> there(e->NewLength);
      allNew = allNew && ReadAt(fd, e->Offset, there) && Crc32(there) == e->NewChecksum;
    }
    if (!allNew) {
      bool ok = true, changed = false;
      // Regions that already hold their old bytes are not rewritten. A file counts as repaired
      // only when something changed and every write, the truncation and the data sync succeeded.
      for (const TJournalEntry* e : regions) {
        std::vector<std::uint8_t> there(e->OldBytes.size());
        if (ReadAt(fd, e->Offset, there) && there == e->OldBytes) continue;
        changed = true;
        ok = PWriteFully(fd, e->Offset, e->OldBytes) && ok;
      }
      if (size != f.OldSize) {
        changed = true;
        ok = TruncateFile(fd, f.OldSize) && ok;
      }
      if (changed && ok && SyncFileData(fd)) repaired = 1;
    }
  }
  ::close(fd);
  return repaired;
}

// Missing target folders are created first, and an existing file is never replaced. Both folders
// are synced so the rename lasts.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::create_directories(FolderOfPath(to), ec);
  if (!RenameFileNoReplace(from, to)) return false;
  SyncFolder(FolderOfPath(to));
  if (FolderOfPath(to) != FolderOfPath(from)) SyncFolder(FolderOfPath(from));
  return true;
}

// True when the file now at Database has another device or inode than the entry recorded. No
// database name, or no such file, gives false.
bool SavedSince(const TJournalEntry& e) {
  if (e.Database.empty()) return false;
  struct stat st{};
  if (::stat(e.Database.c_str(), &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_dev) != e.Device || static_cast<std::uint64_t>(st.st_ino) != e.Inode;
}

// "melvox-<what>-<pid>.journal": the process id, or -1 for another name.
long JournalPid(const std::string& name) {
  const std::size_t prefix = sizeof kJournalPrefix - 1, suffix = sizeof kJournalSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kJournalPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kJournalSuffix) != 0)
    return -1;
  const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
  const std::size_t dash = middle.rfind('-');
  if (dash == std::string::npos || dash + 1 >= middle.size() || middle.size() - dash > 10) return -1;
  long pid = 0;
  for (std::size_t i = dash + 1; i < middle.size(); ++i) {
    if (middle[i] < '0' || middle[i] > '9') return -1;
    pid = pid * 10 + (middle[i] - '0');
  }
  return pid > 0 ? pid : -1;
}

}  // namespace

// Reflected CRC-32 with all-ones start and final inversion. Eight bytes per step go through the
// sliced tables and the tail goes bytewise; an empty span gives 0.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  static const auto t = MakeCrcTables();
  std::uint32_t c = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const std::uint32_t lo = c ^ (static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                                  static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
                                  static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  for (; i < bytes.size(); ++i) c = t[0][(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

namespace {

// Appends the entry (length, checksum, payload) to `out`.
void AppendEntry(std::vector<std::uint8_t>& out, const TJournalEntry& e) {
  // The two header words start as zero placeholders and are patched once the payload's length,
  // which excludes those 8 bytes, and its CRC are known.
  const std::size_t start = out.size();
  PutU32(out, 0);
  PutU32(out, 0);
  out.push_back(static_cast<std::uint8_t>(e.Kind));
  PutString(out, e.Path);
  PutString(out, e.Other);
  PutString(out, e.Database);
  for (const std::uint64_t v : {e.Device, e.Inode, e.OldSize, e.NewSize, e.Offset, e.Reserved}) PutU64(out, v);
  PutBytes(out, e.OldBytes);
  PutU32(out, e.NewLength);
  PutU32(out, e.NewChecksum);
  const std::size_t length = out.size() - start - 8;
  const std::uint32_t crc = Crc32(std::span(out).subspan(start + 8, length));
  for (int i = 0; i < 4; ++i) {
    out[start + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    out[start + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeJournalEntry(const TJournalEntry& e) {
  std::vector<std::uint8_t> out;
  AppendEntry(out, e);
  return out;
}

std::vector<std::uint8_t> EncodeJournal(const std::vector<TJournalEntry>& entries) {
  std::vector<std::uint8_t> out(kJournalMagic, kJournalMagic + kJournalMagicSize);
  for (const auto& e : entries) AppendEntry(out, e);
  return out;
}

// Decoding stops at the first entry that exceeds kMaxJournalEntry, reaches past the end, fails its
// CRC or does not decode, and keeps the entries before it. A torn last append loses only itself,
// and a wrong magic gives no entries.
std::vector<TJournalEntry> DecodeJournal(std::span<const std::uint8_t> bytes) {
  std::vector<TJournalEntry> entries;
  if (bytes.size() < kJournalMagicSize || std::memcmp(bytes.data(), kJournalMagic, kJournalMagicSize) != 0)
    return entries;
  std::size_t at = kJournalMagicSize;
  while (bytes.size() - at >= 8) {
    const auto u32 = [&](std::size_t p) {
      return static_cast<std::uint32_t>(bytes[p]) | static_cast<std::uint32_t>(bytes[p + 1]) << 8 |
             static_cast<std::uint32_t>(bytes[p + 2]) << 16 | static_cast<std::uint32_t>(bytes[p + 3]) << 24;
    };
    const std::uint32_t length = u32(at), crc = u32(at + 4);
    if (length > kMaxJournalEntry || bytes.size() - at - 8 < length) break;
    const auto payload = bytes.subspan(at + 8, length);
    TJournalEntry e;
    if (Crc32(payload) != crc || !DecodeEntry(payload, e)) break;
    entries.push_back(std::move(e));
    at += 8 + length;
  }
  return entries;
}

// An empty folder means the current directory. The pid in the name keeps processes apart and lets
// recovery tell whether the owner is still alive.
TWriteJournal::TWriteJournal(const std::string& folder, const std::string& what)
    : folder_(folder.empty() ? "." : folder),
      path_(folder_ + "/" + kJournalPrefix + what + "-" + std::to_string(::getpid()) + kJournalSuffix) {}

TWriteJournal::~TWriteJournal() {
  if (fd_ >= 0) ::close(fd_);
}

// Opened lazily, once. O_TRUNC discards whatever an earlier process with the same pid left. The
// header is data-synced and the folder synced before any entry is written.
bool TWriteJournal::Open() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  NoteFileCall(TFileCall::OpenForWrite);
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  const std::vector<std::uint8_t> header(kJournalMagic, kJournalMagic + kJournalMagicSize);
  if (!PWriteFully(fd_, 0, header)) return false;
  size_ = kJournalMagicSize;
  // The journal's name has to last as well as its bytes.
  if (!SyncFileData(fd_)) return false;
  SyncFolder(folder_);
  return true;
}

// The reserve is an estimate of about 80 fixed bytes per entry plus its variable parts. Entries go
// at size_, the journal's logical end, and with flush false they stay unsynced.
bool TWriteJournal::Append(const std::vector<TJournalEntry>& entries, bool flush) {
  if (!Open()) return false;
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  for (const auto& e : entries) size += 80 + e.Path.size() + e.Other.size() + e.Database.size() + e.OldBytes.size();
  bytes.reserve(size);
  for (const auto& e : entries) AppendEntry(bytes, e);
  if (!PWriteFully(fd_, size_, bytes)) return false;
  size_ += bytes.size();
  return !flush || SyncFileData(fd_);
}

// size_ moves back only when the truncation worked, so after a failed one, later appends still
// land behind the old entries.
void TWriteJournal::Clear() {
  if (fd_ < 0 || size_ <= kJournalMagicSize) return;
  if (TruncateFile(fd_, kJournalMagicSize)) size_ = kJournalMagicSize;
}

// Closes before deleting; a later Append would create the file again.
void TWriteJournal::Remove() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  RemoveFile(path_);
  size_ = 0;
}

// In-place entries are grouped while they come in a row with the same path and inode, and any
// other kind closes the group. Moves are collected and handled after everything else, all in one
// direction chosen by the last move's database check.
int ApplyJournalEntries(const std::vector<TJournalEntry>& entries) {
  int repaired = 0;
  std::vector<const TJournalEntry*> moves;
  // The regions of a file follow each other.
  std::vector<const TJournalEntry*> file;
  const auto applyFile = [&] {
    if (!file.empty()) repaired += ApplyInPlace(file);
    file.clear();
  };
  for (const auto& e : entries) {
    if (e.Kind != TJournalEntry::TKind::InPlace ||
        (!file.empty() && (file.front()->Path != e.Path || file.front()->Inode != e.Inode)))
      applyFile();
    switch (e.Kind) {
      case TJournalEntry::TKind::InPlace:
        file.push_back(&e);
        break;
      case TJournalEntry::TKind::Rename: {
        // Not renamed yet: the target is still the old file, the new one goes
        // (also one whose name had not reached the journal).
        struct stat st{};
        // The temp is removed only when it is a regular file, and each removal counts as one
        // repair.
        if (!e.Other.empty() && ::lstat(e.Other.c_str(), &st) == 0 && S_ISREG(st.st_mode) && RemoveFile(e.Other))
          ++repaired;
        repaired += RemoveDeadTempFiles(e.Path);
        break;
      }
      case TJournalEntry::TKind::Move:
        moves.push_back(&e);
        break;
    }
  }
  applyFile();
  if (moves.empty()) return repaired;
  if (SavedSince(*moves.back())) {
    // The saved database knows the new names.
    for (const TJournalEntry* m : moves)
      if (!Exists(m->Other) && Exists(m->Path) && MoveNoReplace(m->Path, m->Other)) ++repaired;
  } else {
    // The saved database knows the old names: undone last move first.
    for (auto it = moves.rbegin(); it != moves.rend(); ++it)
      if (!Exists((*it)->Path) && Exists((*it)->Other) && MoveNoReplace((*it)->Other, (*it)->Path)) ++repaired;
  }
  return repaired;
}

// Journals of live processes are skipped. A kill probe that fails with anything but ESRCH, such as
// EPERM, also counts as alive, while this process's own journals are taken. The result is -1 when
// the folder cannot be opened or no journal qualifies, otherwise the number of repairs.
int RecoverWriteJournals(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
  std::vector<std::string> names;
  {
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
    if (!d) return -1;
    while (const dirent* e = ::readdir(d.get())) {
      const std::string name = e->d_name;
      const long pid = JournalPid(name);
      if (pid < 0) continue;
      if (pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
      names.push_back(name);
    }
  }
  if (names.empty()) return -1;
  // Tag writes first: their paths are those before any move was undone.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Journals without "-moves-" sort before those with it, and by name within each kind.
    const bool am = a.find("-moves-") != std::string::npos, bm = b.find("-moves-") != std::string::npos;
    return am != bm ? bm : a < b;
  });
  int repaired = 0;
  for (const auto& name : names) {
    const std::string path = dir + "/" + name;
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) continue;
    repaired += ApplyJournalEntries(DecodeJournal(bytes));
    // Removed only once everything it protects is whole again.
    RemoveFile(path);
  }
  // A journal that comes back after a crash finds nothing more to do.
  if (repaired > 0) SyncFolder(dir);
  return repaired;
}

// Builds the German report line, with the singular form only for exactly one file.
std::string RecoveryLine(int repaired) {
  return "Unterbrochene Schreibvorgänge gefunden: " + std::to_string(repaired) +
         (repaired == 1 ? " Datei" : " Dateien") + " wiederhergestellt.";
}
