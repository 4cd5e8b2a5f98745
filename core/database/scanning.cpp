// Adding songs: folder scans, the add primitives, the add and update commands
// and their report.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "core/database/folderwalk.h"
#include "core/database/musicdatabase.h"
#include "core/database/readahead.h"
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

}  // namespace

// The trailing ';' makes a match end where a listed entry ends, so a shortened extension does not
// match a longer listed one; an extension of fewer than two characters is refused first.
bool IsMusicFile(std::string_view fileName) {
  const std::string ext = ExtractFileExtLower(fileName);
  if (ext.size() < 2) return false;
  return std::string_view(kMusicExtensions).find(ext + ";") != std::string_view::npos;
}

std::vector<std::string> TMusicDatabase::SortedKeyList() {
  std::vector<std::string> keys;
  // The list is sorted because the known-key lists built from it stay sorted: copies merged in
  // later are sorted again with it.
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
  // The second sort happens only when copies were merged in.
  if (!copies.empty()) {
    known.insert(known.end(), copies.begin(), copies.end());
    std::sort(known.begin(), known.end());
  }
  ScanInto(folder, files, withSubdirs, cdKeys, known);
}

TWalkMedia TMusicDatabase::WalkMediaFor(bool cdKeys) {
  // The media that give CD keys: removable mounts with a known serial.
  TWalkMedia media;
  // Without cdKeys the media stay empty, so no mount gives CD keys.
  if (!cdKeys) return media;
  media.Mounts = mediaProbe_->MountPoints();
  for (const auto& m : media.Mounts)
    if (mediaProbe_->IsRemovable(m)) {
      const std::uint32_t serial = mediaProbe_->Serial(m);
      // A serial of 0 leaves that mount out of MediumSerial.
      if (serial != 0) media.MediumSerial[m] = serial;
    }
  return media;
}

int TMusicDatabase::ScanInto(const std::string& folder, TDbStringList& files, bool withSubdirs, bool cdKeys,
                             const std::vector<std::string>& knownKeys) {
  std::vector<std::string> found;
  // Each folder entered goes to Progress, whose return value is handed back to the walk. Found
  // keys are appended to files with object 0, and the walk's count is returned.
  const int count = WalkMusicFolder(
      folder, withSubdirs, WalkMediaFor(cdKeys), knownKeys,
      [&](int folders, const std::string& path) { return Progress(folders, -1, -1, -1, true, false, path, 4); },
      found);
  for (const auto& key : found) files.Add(key, 0);
  return count;
}

int TMusicDatabase::AddMP3(const std::string& key, int mainGenre, bool noModify, bool noOverview, bool overviewOnly,
                           std::int64_t flags, double addTime, std::uint32_t playCount, int previewPos) {
  std::string path;
  // -1 means not added: either the key does not resolve to a path, or the file was not opened as a
  // regular file.
  if (!ResolveKey(key, false, path)) return -1;
  TID3Tag tag;
  bool regular = false;
  TReadID3TagOptions options;
  options.AddTime = 0;
  // A FIFO or device named like a song is refused without blocking: the read
  // opens only regular files.
  options.Opened = &regular;
  ReadID3Tag(path, tag, options);
  tag.FileName = key;
  if (mainGenre != 0) tag.MainGenre = static_cast<std::uint8_t>(mainGenre);
  // A value of 65535 or above keeps the preview position read from the file; for example 1200 sets
  // it, and 65535 leaves it.
  if (previewPos < 65535) tag.PreviewPos = static_cast<std::uint16_t>(previewPos);
  // A zero argument, or -1 for flags, keeps the value read from the file; a negative add time is
  // then clamped to 0.
  if (playCount != 0) tag.PlayCount = playCount;
  if (addTime != 0) tag.AddTime = addTime;
  if (tag.AddTime < 0) tag.AddTime = 0;
  if (flags != -1) tag.Flags = static_cast<std::uint32_t>(flags);
  // Only a regular file is added, and the tag read from anything else is dropped.
  if (!regular) return -1;
  return AddSong(key, tag, noModify, noOverview, overviewOnly);
}

int TMusicDatabase::AddMP3Read(const std::string& key, int mainGenre, TReadAheadSong* song) {
  std::string path;
  // The read-ahead tag is used only when the key resolves to the very path the second thread read.
  // Otherwise, or when there is no song, AddMP3 reads the file again on this thread.
  if (song == nullptr || !ResolveKey(key, false, path) || path != song->Key) return AddMP3(key, mainGenre);
  TID3Tag& tag = song->Tag;
  tag.FileName = key;
  if (mainGenre != 0) tag.MainGenre = static_cast<std::uint8_t>(mainGenre);
  if (tag.AddTime < 0) tag.AddTime = 0;
  if (!song->Regular) return -1;
  return AddSong(key, tag, false, false, false);
}

int TMusicDatabase::AddMP3s(TDbStringList& files, bool checkExisting, std::vector<std::string>* report) {
  return AddMP3sAhead(files, checkExisting, report, nullptr);
}

int TMusicDatabase::AddMP3sAhead(TDbStringList& files, bool checkExisting, std::vector<std::string>* report,
                                 TSongReadAhead* ahead) {
  if (IsUpdating()) return 0;
  const int total = files.Count();
  std::optional<TSongReadAhead> own;
  // A read-ahead of its own starts only when none is passed, reading ahead is on and there are at
  // least two files. It is stopped and joined when own leaves scope.
  if (ahead == nullptr && readAhead_ && total > 1) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) keys.push_back(files.Strings(i));
    ahead = &own.emplace(std::move(keys));
  }
  std::vector<std::string> mounts;
  std::vector<std::string> copies;
  if (checkExisting) {
    // Mount points and cached copies are fetched once for the whole loop rather than per file.
    mounts = CurrentMountPoints();
    copies = CachedCopies();
  }
  TDbStringList added(TListOrder::loUnsorted);
  // The tags written on adding are made durable a group at a time.
  TTagWriteBatch batch(JournalFolderOf(fileName_));
  for (int i = 0; i < total; ++i) {
    // Progress is checked at i = 0, 5, 10 and so on. A cancel breaks the loop, and files then
    // keeps only what was added before it.
    if (i % kAddProgressStep == 0 && Progress(i, total, -1, -1, true, true, "", 6)) break;
    const std::string& file = files.Strings(i);
    std::optional<TReadAheadSong> song;
    // Take runs for every index, before the check for existing songs, so skipped files still
    // advance the queue in step with i.
    if (ahead != nullptr) song = ahead->Take(static_cast<std::size_t>(i));
    if (checkExisting) {
      // A file counts as known when it is a cached copy of a CD song or the same file as a song
      // already stored.
      bool known = std::binary_search(copies.begin(), copies.end(), file);
      for (const auto& s : songs_)
        if (::SameSongFile(s->Tag().FileName, file, false, mounts)) {
          known = true;
          break;
        }
      if (known) continue;
    }
    if (AddMP3Read(file, static_cast<int>(files.Objects(i)), song ? &*song : nullptr) < 0) continue;
    added.Add(file, files.Objects(i));
    if (report != nullptr) report->push_back(file);
  }
  // files is replaced by the added files and their objects, so the caller sees only these.
  files = added;
  return added.Count();
}

void TMusicDatabase::SaveIfAutoSaveAll() {
  if (autoSave_ == -1) SaveToFile("", false, false);
}

void TMusicDatabase::RunReported(const std::string& descr, const TChangeReport& report,
                                 const std::function<void()>& work) {
  StartProgress(descr, false);
  // On an exception the progress is ended and the exception rethrown, with no report and no
  // auto-save.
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
  // Answer 1 is the details button: the report is written to a file in the temp folder and handed
  // to OnOpenReport when one is set.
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
    // Each '.' of the extension list becomes '*.', so for example '.mp3;' becomes '*.mp3;' in the
    // dialog filter.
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
    if (!readAhead_) {
      ScanFolder(BSA(dir), found, withSubdirs);
      AddMP3s(found, false, &report.Added);
      return;
    }
    AddFolderAhead(BSA(dir), withSubdirs, found, report.Added);
  });
  return static_cast<int>(report.Added.size());
}

void TMusicDatabase::AddFolderAhead(const std::string& folder, bool withSubdirs, TDbStringList& found,
                                    std::vector<std::string>& added) {
  // As ScanFolder, with the walk on the second thread.
  Progress(0, Count(), -1, -1, true, false, "Erstelle Cache-Liste", 4);
  ClearCacheList();
  TFolderWalkRequest walk;
  walk.Folder = folder;
  walk.WithSubdirs = withSubdirs;
  walk.Media = WalkMediaFor(true);
  walk.KnownKeys = SortedKeyList();
  const std::vector<std::string> copies = CachedCopies();
  if (!copies.empty()) {
    walk.KnownKeys.insert(walk.KnownKeys.end(), copies.begin(), copies.end());
    std::sort(walk.KnownKeys.begin(), walk.KnownKeys.end());
  }
  // known is copied before walk is moved into the read-ahead, for use by the fallback scan.
  const std::vector<std::string> known = walk.KnownKeys;
  TSongReadAhead ahead(std::move(walk));
  std::vector<std::string> keys;
  ahead.WaitForWalk(
      [&](int folders, const std::string& path) { return Progress(folders, -1, -1, -1, true, false, path, 4); },
      keys);
  // After a walk failure the second thread is stopped, and the folder is scanned again on this
  // thread with the same known keys.
  if (ahead.WalkFailed()) {
    ahead.Stop();
    ScanInto(folder, found, withSubdirs, true, known);
    AddMP3s(found, false, &added);
    return;
  }
  for (const auto& key : keys) found.Add(key, 0);
  // found lists the keys in walk order, so the read-ahead's indices match. After a cancelled walk
  // the stopped read-ahead hands over nothing, and each found file is read here.
  AddMP3sAhead(found, false, &added, &ahead);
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
    // Count() is read on every pass because EraseSong shrinks it; the --i below revisits the index
    // that now holds the next song.
    for (int i = 0; i < Count(); ++i) {
      if (Progress(i, Count(), -1, -1, true, true, "", 3)) break;
      const std::string key = Songs(i).FileName;
      std::string path;
      if (!ResolveKey(key, false, path)) {
        ++report.Unavailable;  // its medium is not inserted
        continue;
      }
      struct stat st {};
      // A failing stat on a non-CD key may mean only that its medium is absent. The mount lists
      // are fetched once, on the first such failure.
      if (::stat(path.c_str(), &st) != 0) {
        if (!IsCDKey(key)) {
          if (!haveMounts) {
            mounts = mediaProbe_->MountPoints();
            expected = mediaProbe_->ExpectedMountPoints();
            haveMounts = true;
          }
          // A song whose medium is only absent is counted unavailable and kept; any other missing
          // song is erased and reported removed.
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
        // The record is rewritten only when the tag read from the file differs from the stored
        // one.
        if (!(tag == Songs(i))) UpdateMP3(key, i, false, tag);
      }
    }
    EndUpdate();
    TDbStringList found(TListOrder::loUnsorted);
    // Update folders are scanned against the keys left after removals, so songs already stored are
    // not found again.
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
