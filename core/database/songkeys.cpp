#include "core/database/songkeys.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "toolsapi/text.h"

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

}  // namespace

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
  std::vector<std::string> points;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // Fields: id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, dev, root, point;
    if (fields >> id >> parent >> dev >> root >> point) points.push_back(UnescapeMountField(point));
  }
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
