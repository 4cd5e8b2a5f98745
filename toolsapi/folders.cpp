/*
 * Resolves the user's special folders from the environment, the password database and
 * xdg-user-dirs, returning each with a trailing "/" so callers can append names directly; only
 * GetDataDir creates its folder.
 */
#include "toolsapi/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// An absolute path from the environment, or empty.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // Relative values are ignored, so "HOME=foo" falls through to the password database.
  if (!value || value[0] != '/') return {};
  return value;
}

void MakeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);  // a failure shows when the folder is used
}

}  // namespace

std::string GetHomeDir() {
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  // With no usable home folder, paths are built under the root folder.
  if (home.empty()) home = "/";
  return WithSlash(home);
}

std::string GetTempDir() {
  std::string tmp = AbsoluteEnv("TMPDIR");
  return WithSlash(tmp.empty() ? "/tmp" : tmp);
}

std::string GetConfigDir() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  return WithSlash(dir.empty() ? GetHomeDir() + ".config" : dir);
}

std::string GetDataHomeDir() {
  std::string dir = AbsoluteEnv("XDG_DATA_HOME");
  return WithSlash(dir.empty() ? GetHomeDir() + ".local/share" : dir);
}

std::string GetDataDir() {
  const std::string dir = GetDataHomeDir() + "Melvox/";
  MakeFolder(dir);
  return dir;
}

std::string ParseUserDirsEntry(std::string_view text, std::string_view name, std::string_view home) {
  std::string result;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    // A prefix match alone is not enough; the "=" check below rejects names such as
    // "XDG_MUSIC_DIRX".
    if (line.compare(p, name.size(), name) != 0) continue;
    p += name.size();
    if (p >= line.size() || line[p] != '=') continue;
    ++p;
    // xdg-user-dirs writes "$HOME/Music" or "/abs/path" in double quotes,
    // with backslash escapes for quotes and backslashes.
    if (p >= line.size() || line[p] != '"') continue;
    ++p;
    std::string value;
    bool closed = false;
    for (; p < line.size(); ++p) {
      // A backslash takes the next character literally; a backslash at the end of the line is kept
      // as it is.
      if (line[p] == '\\' && p + 1 < line.size()) {
        value += line[++p];
      } else if (line[p] == '"') {
        closed = true;
        break;
      } else {
        value += line[p];
      }
    }
    // A value without its closing quote is skipped, leaving any earlier match in place.
    if (!closed) continue;
    // "$HOME" expands only as a whole component: "$HOME/Music" with home "/home/a" gives
    // "/home/a/Music", while "$HOMEX" stays unexpanded and is rejected as not absolute.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      value = std::string(home) + value.substr(5);
    }
    if (value.empty() || value[0] != '/') continue;
    result = value;  // the last entry wins
  }
  return result;
}

std::string GetMusicDir() {
  std::string home = GetHomeDir();
  // GetHomeDir always ends in "/", and ParseUserDirsEntry wants the home folder without it; a home
  // of "/" becomes empty, so "$HOME/Music" gives "/Music".
  home.pop_back();
  std::ifstream in(GetConfigDir() + "user-dirs.dirs");
  if (in) {
    std::stringstream text;
    text << in.rdbuf();
    std::string dir = ParseUserDirsEntry(text.str(), "XDG_MUSIC_DIR", home);
    // xdg-user-dirs sets a disabled folder to the home folder itself.
    if (!dir.empty() && WithSlash(dir) != WithSlash(home)) return WithSlash(dir);
  }
  return WithSlash(home + "/Music");
}

std::string GetProgramFilesDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Where /proc/self/exe cannot be read, the current folder stands in.
  if (ec || exe.empty()) return WithSlash(fs::current_path(ec).string());
  return WithSlash(exe.parent_path().string());
}

std::string GetProgramGroupDir() { return GetDataHomeDir() + "applications/"; }

std::string GetCommonProgramGroupDir() { return "/usr/share/applications/"; }

std::string GetWinDir() { return "/usr/share/"; }
