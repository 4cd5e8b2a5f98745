/*
 * Collects the keys of music files below a folder that are not yet known. WalkMusicFolder walks
 * depth first from an explicit stack and enters each folder, told apart by device and inode, only
 * once, tidying it first. For folders on a listed removable medium it derives a CD-key prefix
 * instead of the plain path. Each real file is taken once, in name order within its folder, and
 * every new key is appended to found.
 */
#include "core/database/folderwalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "core/database/mediaprobe.h"
#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"
#include "platform/filerecovery.h"

namespace {

namespace fs = std::filesystem;

// Folders deeper than this are not entered (a guard against pathological trees;
// loops through links are caught by the device/inode set anyway).
constexpr int kMaxScanDepth = 256;

struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

// The defaulted comparison gives the ordering that std::set needs.
struct TFileId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const TFileId&) const = default;
};

// Falls back to the given text when the absolute path fails; trailing slashes are removed, but "/"
// stays.
std::string AbsoluteFolder(const std::string& folder) {
  std::error_code ec;
  std::string s = fs::absolute(folder, ec).lexically_normal().string();
  if (ec) s = folder;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A path that cannot be resolved is used as it stands.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string s(real);
  std::free(real);
  return s;
}

}  // namespace

int WalkMusicFolder(const std::string& folder, bool withSubdirs, const TWalkMedia& media,
                    const std::vector<std::string>& knownKeys, const TWalkProgress& progress,
                    std::vector<std::string>& found) {
  struct TPending {
    std::string path;
    int depth;
  };
  std::vector<TPending> stack{{AbsoluteFolder(folder), 0}};
  std::set<TFileId> seenFolders, seenFiles;
  int count = 0, folders = 0;
  while (!stack.empty()) {
    TPending dir = std::move(stack.back());
    stack.pop_back();
    struct stat dirStat {};
    if (::stat(dir.path.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) continue;
    if (!seenFolders.insert({dirStat.st_dev, dirStat.st_ino}).second) continue;
    // progress gets the number of folders entered before this one; returning true stops the walk,
    // and the keys found so far stay in found and in the count.
    if (progress && progress(folders++, dir.path)) break;
    TDirHandle handle(::opendir(dir.path.c_str()));
    if (!handle) continue;  // unreadable: skipped, the walk goes on
    // What a write of ours that died here left behind is removed or put back.
    TidyFolder(dir.path);

    // The CD-key prefix of this folder: its real place below a removable medium.
    std::string keyPrefix;
    if (!media.MediumSerial.empty()) {
      const std::string real = RealPath(dir.path);
      const std::string mount = MountPointOf(real, media.Mounts);
      const auto medium = media.MediumSerial.find(mount);
      // At the root mount the whole real path follows the serial; otherwise the mount's part is
      // cut off, so "/media/cd/a" under "/media/cd" gives "/a".
      if (medium != media.MediumSerial.end())
        keyPrefix = MakeCDKey(medium->second, mount == "/" ? real : real.substr(mount.size()));
    }

    std::vector<std::string> names;
    std::vector<std::string> subdirs;
    // For the root the base is empty, so joined names start with a single slash.
    const std::string base = dir.path == "/" ? "" : dir.path;
    while (const dirent* e = ::readdir(handle.get())) {
      const std::string_view name(e->d_name);
      if (name == "." || name == "..") continue;
      unsigned char type = e->d_type;
      TFileId id{dirStat.st_dev, e->d_ino};
      // Links and unknown types are resolved with stat, which follows links, and the target's
      // device and inode replace the entry's, so a file reached through several links counts once.
      if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st {};
        if (::stat((base + "/" + std::string(name)).c_str(), &st) != 0) continue;  // dangling link
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        id = {st.st_dev, st.st_ino};
      }
      if (type == DT_DIR) {
        // Sub-folders of a folder at depth kMaxScanDepth are not pushed.
        if (withSubdirs && dir.depth < kMaxScanDepth) subdirs.emplace_back(name);
      } else if (type == DT_REG && IsMusicFile(name) && seenFiles.insert(id).second) {
        names.emplace_back(name);
      }
    }
    handle.reset();
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      std::string key = keyPrefix.empty() ? base + "/" + name : keyPrefix + (keyPrefix.back() == '/' ? "" : "/") + name;
      // knownKeys must be sorted, as binary_search requires.
      if (std::binary_search(knownKeys.begin(), knownKeys.end(), key)) continue;
      found.push_back(std::move(key));
      ++count;
    }
    // Pushed in reverse so that sub-folders are walked in name order.
    std::sort(subdirs.begin(), subdirs.end());
    for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack.push_back({base + "/" + *it, dir.depth + 1});
  }
  return count;
}
