/*
 * Answers TMediaProbe's questions from the running system, and decides from mount point lists
 * alone which mount holds a path and whether a path lies on a medium that is not mounted. Every
 * path test compares whole folder components, so "/mnt/usb" never matches "/mnt/usbstick/x". The
 * system probe forwards to the toolsapi mount and volume helpers and parses /etc/fstab.
 */
#include "core/database/mediaprobe.h"

#include <fstream>
#include <sstream>

#include "toolsapi/mountinfo.h"
#include "toolsapi/volume.h"

namespace {

// `path` is `folder` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  // The root holds every absolute path; any other folder must match up to a '/' or to the end of
  // the path.
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The folder one level below `root` that holds `path` ("/media/u/S/x.mp3" ->
// "/media/u"); empty when the path does not lie below such a folder.
std::string FolderBelow(const std::string& path, const std::string& root) {
  if (path.size() <= root.size() + 1 || !IsAtOrBelow(path, root)) return {};
  const std::size_t next = path.find('/', root.size() + 1);
  return next == std::string::npos ? std::string() : path.substr(0, next);
}

}  // namespace

std::vector<std::string> TSystemMediaProbe::MountPoints() { return ListMountPoints(); }

bool TSystemMediaProbe::IsRemovable(const std::string& mountPoint) { return IsRemovableMedium(mountPoint); }

std::uint32_t TSystemMediaProbe::Serial(const std::string& mountPoint) { return GetVolumeSerialNumber(mountPoint); }

std::vector<std::string> TSystemMediaProbe::ExpectedMountPoints() {
  std::ifstream in("/etc/fstab");
  std::stringstream text;
  text << in.rdbuf();
  return ParseFstabMountPoints(text.str());
}

std::vector<std::string> ParseFstabMountPoints(const std::string& text) {
  std::vector<std::string> points;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string source, point;
    // Lines with fewer than two fields, and comment lines, are skipped. After unescaping, points
    // that are not absolute (such as swap or none) and "/" itself are dropped, and "/data/" is
    // trimmed to "/data".
    if (!(fields >> source >> point) || source.front() == '#') continue;
    point = UnescapeMountField(point);
    if (point.empty() || point.front() != '/' || point == "/") continue;
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    points.push_back(point);
  }
  return points;
}

std::string MountPointOf(const std::string& path, const std::vector<std::string>& mountPoints) {
  std::string best;
  for (const auto& m : mountPoints)
    if (IsAtOrBelow(path, m) && (best.empty() || m.size() > best.size())) best = m;
  return best;
}

bool OnAbsentMedium(const std::string& path, const std::vector<std::string>& mountPoints,
                    const std::vector<std::string>& expectedMountPoints) {
  const std::string holder = MountPointOf(path, mountPoints);
  // For "/media/u/S/x.mp3" the /media place is "/media/u". With only "/" mounted the holder is
  // shorter than that place, so the medium counts as absent; a mount at "/media/u/S" holds the
  // path, so it does not.
  const auto absent = [&](const std::string& place) {
    return !place.empty() && IsAtOrBelow(path, place) && path.size() > place.size() &&
           (holder.empty() || holder.size() < place.size());
  };
  for (const auto& e : expectedMountPoints)
    if (absent(e)) return true;
  // udisks mounts media at /media/<user>/<label> or /run/media/<user>/<label>;
  // by hand they go to /mnt/<name> (or /media/<name>).
  return absent(FolderBelow(path, "/run/media")) || absent(FolderBelow(path, "/media")) ||
         absent(FolderBelow(path, "/mnt"));
}
