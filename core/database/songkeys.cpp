/*
 * Writes, reads and compares song keys. MakeCDKey and CDKeySerial handle the fixed prefix of a CD
 * key. PathBelowMountPoint cuts a plain path down to the part below its mount point, so that
 * SameSongFile can compare it with a CD key's path.
 */
#include "core/database/songkeys.h"

#include <cstdio>

#include "platform/hexdigits.h"

#include "toolsapi/text.h"
#include "toolsapi/volume.h"


bool CDKeySerial(std::string_view key, std::uint32_t& serial) {
  std::uint64_t value = 0;
  if (key.size() < 9 || key[0] != ':' || !ParseHex(key.substr(1, 8), value)) return false;
  serial = static_cast<std::uint32_t>(value);
  return true;
}

std::string MakeCDKey(std::uint32_t serial, std::string_view pathBelowMount) {
  char prefix[16];
  // Serial 0x1A2B gives ":00001A2B:", ten characters, as kCDKeyPrefixLength expects.
  std::snprintf(prefix, sizeof prefix, ":%08X:", serial);
  return prefix + std::string(pathBelowMount);
}

std::vector<std::string> CurrentMountPoints() {
  std::vector<std::string> points = ListMountPoints();
  if (points.empty()) points.emplace_back("/");
  return points;
}

std::string PathBelowMountPoint(std::string_view path, const std::vector<std::string>& mountPoints) {
  std::size_t best = 0;
  for (const auto& m : mountPoints) {
    if (m.size() <= 1 || m.size() <= best) continue;  // "/" cuts nothing
    // The next character must be '/': with mount point /media/cd, "/media/cd/a.mp3" becomes
    // "/a.mp3", while "/media/cdrom/a.mp3" is not cut by it.
    if (path.size() > m.size() && path.compare(0, m.size(), m) == 0 && path[m.size()] == '/')
      best = m.size();
  }
  return std::string(path.substr(best));
}

bool SameSongFile(std::string_view a, std::string_view b, bool caseSensitive,
                  const std::vector<std::string>& mountPoints) {
  if (a.empty() || b.empty()) return false;
  std::string cutA, cutB;
  const bool cdA = IsCDKey(a), cdB = IsCDKey(b);
  if (cdA != cdB) {
    if (cdA) {
      cutA = std::string(a.substr(std::min(a.size(), kCDKeyPrefixLength)));
      cutB = PathBelowMountPoint(b, mountPoints);
    } else {
      cutA = PathBelowMountPoint(a, mountPoints);
      cutB = std::string(b.substr(std::min(b.size(), kCDKeyPrefixLength)));
    }
    a = cutA;
    b = cutB;
  }
  return caseSensitive ? a == b : SameTextI(a, b);
}
