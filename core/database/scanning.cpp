// Adding songs: folder scans, the add primitives, the add and update commands
// and their report.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"
#include "core/database/writegroups.h"
#include "metadata/tagwritebatch.h"
#include "metadata/readid3tag.h"
#include "platform/filerecovery.h"
#include "platform/regularfile.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"

namespace {

namespace fs = std::filesystem;

// Progress is reported (and a cancel seen) every this many files while adding.
constexpr int kAddProgressStep = 5;
// Folders deeper than this are not entered (a guard against pathological trees;
// loops through links are caught by the device/inode set anyway).
constexpr int kMaxScanDepth = 256;

// Closes a DIR* at scope end.
struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

struct TFileId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const TFileId&) const = default;
};

std::string AbsoluteFolder(const std::string& folder) {
  std::error_code ec;
  std::string s = fs::absolute(folder, ec).lexically_normal().string();
  if (ec) s = folder;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string s(real);
  std::free(real);
  return s;
}

}  // namespace

bool IsMusicFile(std::string_view fileName) {
  const std::string ext = ExtractFileExtLower(fileName);
  if (ext.size() < 2) return false;
  return std::string_view(kMusicExtensions).find(ext + ";") != std::string_view::npos;
}

std::vector<std::string> TMusicDatabase::SortedKeyList() {
  std::vector<std::string> keys;
  keys.reserve(songs_.size());
  for (const auto& s : songs_) keys.push_back(s->Tag().FileName);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void TMusicDatabase::ScanFolder(const std::string& folder, TDbStringList& files, bool withSubdirs, bool cdKeys) {
  Progress(0, Count(), -1, -1, true, false, "Erstelle Cache-Liste", 4);
  ClearCacheList();
  // Cached CD songs are known under their copy as well.
  std::vector<std::string> known = SortedKeyList();
  const std::vector<std::string> copies = CachedCopies();
  if (!copies.empty()) {
    known.insert(known.end(), copies.begin(), copies.end());
    std::sort(known.begin(), known.end());
  }
  ScanInto(folder, files, withSubdirs, cdKeys, known);
}

int TMusicDatabase::ScanInto(const std::string& folder, TDbStringList& files, bool withSubdirs, bool cdKeys,
                             const std::vector<std::string>& knownKeys) {
  // The media that give CD keys: removable mounts with a known serial.
  std::vector<std::string> mounts;
  std::map<std::string, std::uint32_t> mediumSerial;  // mount point -> serial (0: plain paths)
  if (cdKeys) {
    mounts = mediaProbe_->MountPoints();
    for (const auto& m : mounts)
      if (mediaProbe_->IsRemovable(m)) {
        const std::uint32_t serial = mediaProbe_->Serial(m);
        if (serial != 0) mediumSerial[m] = serial;
      }
  }

  struct TPending {
    std::string path;
    int depth;
  };
  std::vector<TPending> stack{{AbsoluteFolder(folder), 0}};
  std::set<TFileId> seenFolders, seenFiles;
  int found = 0, folders = 0;
  while (!stack.empty()) {
    TPending dir = std::move(stack.back());
    stack.pop_back();
    struct stat dirStat {};
    if (::stat(dir.path.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) continue;
    if (!seenFolders.insert({dirStat.st_dev, dirStat.st_ino}).second) continue;
    if (Progress(folders++, -1, -1, -1, true, false, dir.path, 4)) break;
    TDirHandle handle(::opendir(dir.path.c_str()));
    if (!handle) continue;  // unreadable: skipped, the walk goes on
    // What a write of ours that died here left behind is removed or put back.
    TidyFolder(dir.path);

    // The CD-key prefix of this folder: its real place below a removable medium.
    std::string keyPrefix;
    if (!mediumSerial.empty()) {
      const std::string real = RealPath(dir.path);
      const std::string mount = MountPointOf(real, mounts);
      const auto medium = mediumSerial.find(mount);
      if (medium != mediumSerial.end())
        keyPrefix = MakeCDKey(medium->second, mount == "/" ? real : real.substr(mount.size()));
    }

    std::vector<std::string> names;
    std::vector<std::string> subdirs;
    const std::string base = dir.path == "/" ? "" : dir.path;
    while (const dirent* e = ::readdir(handle.get())) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      unsigned char type = e->d_type;
      TFileId id{dirStat.st_dev, e->d_ino};
      if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st {};
        if (::stat((base + "/" + std::string(name)).c_str(), &st) != 0) continue;  // dangling link
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        id = {st.st_dev, st.st_ino};
      }
      if (type == DT_DIR) {
        if (withSubdirs && dir.depth < kMaxScanDepth) subdirs.emplace_back(name);
      } else if (type == DT_REG && IsMusicFile(name) && seenFiles.insert(id).second) {
        names.emplace_back(name);
      }
    }
    handle.reset();
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      std::string key = keyPrefix.empty() ? base + "/" + name : keyPrefix + (keyPrefix.back() == '/' ? "" : "/") + name;
      if (std::binary_search(knownKeys.begin(), knownKeys.end(), key)) continue;
      files.Add(key, 0);
      ++found;
    }
    // Pushed in reverse so that sub-folders are walked in name order.
    std::sort(subdirs.begin(), subdirs.end());
    for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack.push_back({base + "/" + *it, dir.depth + 1});
  }
  return found;
}

int TMusicDatabase::AddMP3(const std::string& key, int mainGenre, bool noModify, bool noOverview, bool overviewOnly,
                           std::int64_t flags, double addTime, std::uint32_t playCount, int previewPos) {
  std::string path;
  if (!ResolveKey(key, false, path)) return -1;
  TID3Tag tag;
  TReadID3TagOptions options;
  options.AddTime = 0;
  ReadID3Tag(path, tag, options);
  tag.FileName = key;
  if (mainGenre != 0) tag.MainGenre = static_cast<std::uint8_t>(mainGenre);
  if (previewPos < 65535) tag.PreviewPos = static_cast<std::uint16_t>(previewPos);
  if (playCount != 0) tag.PlayCount = playCount;
  if (addTime != 0) tag.AddTime = addTime;
  if (tag.AddTime < 0) tag.AddTime = 0;
  if (flags != -1) tag.Flags = static_cast<std::uint32_t>(flags);
  // Checked on an open descriptor: a FIFO or device named like a song is refused without blocking.
  if (CheckRegularFile(path) != TRegularFileCheck::Regular) return -1;
  return AddSong(key, tag, noModify, noOverview, overviewOnly);
}

int TMusicDatabase::AddMP3s(TDbStringList& files, bool checkExisting, std::vector<std::string>* report) {
  if (IsUpdating()) return 0;
  const int total = files.Count();
  std::vector<std::string> mounts;
  std::vector<std::string> copies;
  if (checkExisting) {
    mounts = CurrentMountPoints();
    copies = CachedCopies();
  }
  TDbStringList added(TListOrder::loUnsorted);
  // The tags written on adding are made durable a group at a time.
  TTagWriteBatch batch(JournalFolderOf(fileName_));
  for (int i = 0; i < total; ++i) {
    if (i % kAddProgressStep == 0 && Progress(i, total, -1, -1, true, true, "", 6)) break;
    const std::string& file = files.Strings(i);
    if (checkExisting) {
      bool known = std::binary_search(copies.begin(), copies.end(), file);
      for (const auto& s : songs_)
        if (::SameSongFile(s->Tag().FileName, file, false, mounts)) {
          known = true;
          break;
        }
      if (known) continue;
    }
    if (AddMP3(file, static_cast<int>(files.Objects(i))) < 0) continue;
    added.Add(file, files.Objects(i));
    if (report != nullptr) report->push_back(file);
  }
  files = added;
  return added.Count();
}

void TMusicDatabase::SaveIfAutoSaveAll() {
  if (autoSave_ == -1) SaveToFile("", false, false);
}

void TMusicDatabase::RunReported(const std::string& descr, const TChangeReport& report,
                                 const std::function<void()>& work) {
  StartProgress(descr, false);
  try {
    work();
  } catch (...) {
    EndProgress(false);
    throw;
  }
  EndProgress(false);
  ShowReport(report);
  SaveIfAutoSaveAll();
}

void TMusicDatabase::ShowReport(const TChangeReport& report) {
  lastReport_ = report;
  const int answer = messages_.ExtMessage(ReportText(report), "Information", {kReportOkButton, kReportDetailsButton});
  if (answer != 1) return;
  const std::string file = WriteReportFile(report, GetTempDir());
  if (OnOpenReport) OnOpenReport(file);
}

int TMusicDatabase::AddFiles(const std::vector<std::string>* files) {
  CheckBusy();
  if (IsUpdating()) throw EMusicDatabaseException("Hinzufügen von Songs zur Datenbank ist momentan nicht möglich.");
  TDbStringList list(TListOrder::loUnsorted);
  if (files != nullptr) {
    for (const auto& f : *files) list.Add(f, 0);
  } else {
    std::string chosen;
    std::string filter = "Musik|";
    for (char c : std::string(kMusicExtensions)) filter += c == '.' ? std::string("*.") : std::string(1, c);
    filter += "|Alle Dateien|*.*";
    if (!messages_.OpenFileDialog("Songs zur Datenbank hinzufügen", filter, chosen)) return 0;
    list.Add(chosen, 0);
  }
  TChangeReport report;
  RunReported("Nehme Songs in die Datenbank auf", report, [&] { AddMP3s(list, true, &report.Added); });
  return static_cast<int>(report.Added.size());
}

int TMusicDatabase::AddFolder(const std::string& folder, bool withSubdirs) {
  CheckBusy();
  if (IsUpdating()) throw EMusicDatabaseException("Hinzufügen von Songs zur Datenbank ist momentan nicht möglich.");
  std::string dir = folder;
  if (dir.empty()) {
    const std::string prompt = std::string("Ordner zum Durchsuchen nach Songs auswählen (") +
                               (withSubdirs ? "inkl." : "ohne") + " Unterordner):";
    if (!messages_.SelectDirectoryEx("Ordner zur Datenbank hinzufügen", dir, prompt)) return 0;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw EMusicDatabaseException("Der Ordner " + dir + " existiert nicht.");
  // The update scans the folder again (with its sub-folders).
  if (updateFolders_.IndexOf(BSA(dir)) < 0) {
    updateFolders_.Add(BSA(dir), 0);
    SetModified(true);
  }
  TChangeReport report;
  RunReported("Dursuche Ordner nach neuen Songs", report, [&] {
    TDbStringList found(TListOrder::loUnsorted);
    ScanFolder(BSA(dir), found, withSubdirs);
    AddMP3s(found, false, &report.Added);
  });
  return static_cast<int>(report.Added.size());
}

TChangeReport TMusicDatabase::UpdateDatabase(bool checkTags) {
  CheckBusy();
  TChangeReport report;
  report.IsUpdate = true;
  RunReported("Überprüfe Datenbank auf Änderungen", report, [&] {
    TTagWriteBatch batch(JournalFolderOf(fileName_));
    BeginUpdate();
    std::vector<std::string> mounts, expected;
    bool haveMounts = false;
    for (int i = 0; i < Count(); ++i) {
      if (Progress(i, Count(), -1, -1, true, true, "", 3)) break;
      const std::string key = Songs(i).FileName;
      std::string path;
      if (!ResolveKey(key, false, path)) {
        ++report.Unavailable;  // its medium is not inserted
        continue;
      }
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) {
        if (!IsCDKey(key)) {
          if (!haveMounts) {
            mounts = mediaProbe_->MountPoints();
            expected = mediaProbe_->ExpectedMountPoints();
            haveMounts = true;
          }
          if (OnAbsentMedium(path, mounts, expected)) {
            ++report.Unavailable;
            continue;
          }
        }
        EraseSong(i);
        report.Removed.push_back(key);
        --i;
        continue;
      }
      if (checkTags) {
        TID3Tag tag;
        GetSongTag(i, tag, true);
        if (!(tag == Songs(i))) UpdateMP3(key, i, false, tag);
      }
    }
    EndUpdate();
    TDbStringList found(TListOrder::loUnsorted);
    const std::vector<std::string> known = SortedKeyList();
    for (int f = 0; f < updateFolders_.Count(); ++f)
      ScanInto(updateFolders_.Strings(f), found, true, true, known);
    // Folders that overlap find a file twice.
    std::set<std::string> unique;
    TDbStringList once(TListOrder::loUnsorted);
    for (int f = 0; f < found.Count(); ++f)
      if (unique.insert(found.Strings(f)).second) once.Add(found.Strings(f), 0);
    found = once;
    AddMP3s(found, false, &report.Added);
  });
  return report;
}
