#include "core/database/songkeys.h"

#include <cstdio>

#include "toolsapi/text.h"
#include "toolsapi/volume.h"


bool CDKeySerial(std::string_view key, std::uint32_t& serial) {
  if (key.size() < 9 || key[0] != ':') return false;
  std::uint32_t value = 0;
  for (std::size_t i = 1; i <= 8; ++i) {
    const char c = key[i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return false;
    value = value << 4 | digit;
  }
  serial = value;
  return true;
}

std::string MakeCDKey(std::uint32_t serial, std::string_view pathBelowMount) {
  char prefix[16];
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
