/*
 * Finds the lyrics program and hands it the artists of the selected songs. FindLyricsDownloader
 * looks at the stored setting first and then along PATH, trying the plain program name before the
 * ".exe" name in each folder. LyricsArtists walks the selection, with progress only when there is
 * more than one song. DownloadLyrics chains the two and starts the program detached.
 */
#include "core/database/lyrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "core/database/musicdatabase.h"
#include "platform/shell.h"
#include "toolsapi/paths.h"
#include "toolsapi/rwreg.h"
#include "toolsapi/text.h"

namespace {

constexpr const char* kLyricsProgram = "LyricsDownloader";
constexpr const char* kLyricsNotFound = "Kann das dafür benötigte Programm LyricsDownloader.exe nicht finden";

// Requires an existing regular file the current user may execute; an empty path fails before any
// system call.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The program in a folder, under its name with or without ".exe".
std::string ProgramIn(const std::string& folder) {
  for (const char* ext : {"", ".exe"}) {
    const std::string candidate = BSA(folder) + kLyricsProgram + ext;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

std::string FindLyricsDownloader() {
  // A stored path that is neither an executable nor a folder holding the program also falls
  // through to the PATH search.
  try {
    const TRWReg reg(kLyricsProgram);
    const std::string path = reg.R2("Path", std::string());
    if (IsExecutableFile(path)) return path;
    if (!path.empty() && IsFolder(path)) {
      const std::string inFolder = ProgramIn(path);
      if (!inFolder.empty()) return inFolder;
    }
  } catch (const std::exception&) {
    // Unreadable settings: look on PATH.
  }
  // Without PATH, a fixed default list is searched. Entries are split on ':' and empty ones
  // skipped, so "/a::/b" tries "/a" and then "/b". The loop condition lets a trailing ':' yield
  // one last empty entry, which is skipped as well.
  const char* env = std::getenv("PATH");
  const std::string paths = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= paths.size()) {
    const std::size_t end = paths.find(':', start);
    const std::string folder = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty()) {
      const std::string found = ProgramIn(folder);
      if (!found.empty()) return found;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> LyricsArtists(TMusicDatabase& db, int selection) {
  std::vector<int> songs;
  if (selection == kSelectAll) {
    for (int i = 0; i < db.Count(); ++i) songs.push_back(i);
  } else if (selection == kSelectMarked) {
    if (db.SongListView() != nullptr)
      for (int i = 0; i < db.Count(); ++i)
        if (db.SongListView()->IsSelected(i)) songs.push_back(i);
  } else if (selection >= 0 && selection < db.Count()) {
    songs.push_back(selection);
  }
  std::vector<std::string> artists;
  std::set<std::string> seen;
  const int n = static_cast<int>(songs.size());
  const bool withProgress = n > 1;
  if (withProgress) db.StartProgress("Suche Interpreten für Lyrik-Download", false);
  try {
    for (int k = 0; k < n; ++k) {
      // A cancel from the progress display or from the database stops the walk, and the artists
      // found so far are still returned.
      if (withProgress && (db.Progress(k, n, 0, 0, true, false, "", 0) || db.CancelRequested())) break;
      const std::string artist = Trim(db.Songs(songs[static_cast<std::size_t>(k)]).Artist);
      // Names are trimmed and compared in lower case, and the first spelling wins: "ABBA" followed
      // by "abba" gives just "ABBA".
      if (!artist.empty() && seen.insert(LowerCase(artist)).second) artists.push_back(artist);
    }
  } catch (...) {
    // Progress is ended before any exception passes on.
    if (withProgress) db.EndProgress(false);
    throw;
  }
  if (withProgress) db.EndProgress(false);
  return artists;
}

int DownloadLyrics(TMusicDatabase& db, int selection) {
  const std::string program = FindLyricsDownloader();
  if (program.empty()) throw EMusicDatabaseException(kLyricsNotFound);
  const std::vector<std::string> artists = LyricsArtists(db, selection);
  // A failed start throws the same not-found message. An empty artist list still starts the
  // program, just with no arguments.
  if (!StartDetached(program, artists)) throw EMusicDatabaseException(kLyricsNotFound);
  return static_cast<int>(artists.size());
}
