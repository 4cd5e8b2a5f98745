/*
 * Parses the kernel's mount table into TMountEntry records and finds the mount that holds a path.
 * ReadMountInfo loads the running process's table into one string. ParseMountInfo splits that
 * string into lines and space-separated fields, decodes the numbers and unescapes the path fields.
 * FindMountFor then scans the resulting vector. Nothing is shared between calls.
 */
#include "toolsapi/mountinfo.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// /proc/self/mountinfo of a busy container host stays far below this.
constexpr std::size_t kMaxMountInfoSize = 64u * 1024 * 1024;

// The kernel separates fields by single spaces; an empty field (a source of
// "") stays a field.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t sp = line.find(' ', start);
    // An npos separator makes the last field run to the end of the line, so "a  b" gives "a", "",
    // "b".
    fields.push_back(line.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) break;
    start = sp + 1;
  }
  return fields;
}

template <typename T>
std::optional<T> Number(std::string_view text) {
  T value{};
  if (text.empty()) return std::nullopt;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be consumed, so "12a" is rejected rather than read as 12.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      // A first digit of 0..3 keeps the value within a byte: "\040" gives 4*8 + 0 = 32, a space.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
  std::vector<TMountEntry> mounts;
  while (!text.empty() && mounts.size() < kMaxMountEntries) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    const auto f = SplitSpaces(line);
    if (f.size() < 10) continue;  // six fixed fields, "-", three more
    // Optional fields start at index 6 and may be absent. In the header's example the "-" is f[7],
    // and type, source and super options are f[8] to f[10].
    std::size_t sep = 6;
    while (sep < f.size() && f[sep] != "-") ++sep;
    if (sep + 3 >= f.size()) continue;
    TMountEntry e;
    auto id = Number<int>(f[0]);
    auto parent = Number<int>(f[1]);
    const std::size_t colon = f[2].find(':');
    if (!id || !parent || colon == std::string_view::npos) continue;
    auto major = Number<unsigned>(f[2].substr(0, colon));
    auto minor = Number<unsigned>(f[2].substr(colon + 1));
    if (!major || !minor) continue;
    e.mountId = *id;
    e.parentId = *parent;
    e.major = *major;
    e.minor = *minor;
    e.root = UnescapeMountField(f[3]);
    e.mountPoint = UnescapeMountField(f[4]);
    e.options = std::string(f[5]);
    e.fsType = UnescapeMountField(f[sep + 1]);
    e.source = UnescapeMountField(f[sep + 2]);
    e.superOptions = std::string(f[sep + 3]);
    // This is checked after unescaping, so a line with a non-absolute mount point is skipped.
    if (e.mountPoint.empty() || e.mountPoint[0] != '/') continue;
    mounts.push_back(std::move(e));
  }
  return mounts;
}

std::vector<TMountEntry> ReadMountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return {};
  std::string text;
  std::string line;
  while (std::getline(in, line) && text.size() < kMaxMountInfoSize) {
    text += line;
    text += '\n';
  }
  return ParseMountInfo(text);
}

const TMountEntry* FindMountFor(const std::vector<TMountEntry>& mounts, std::string_view path) {
  const TMountEntry* best = nullptr;
  for (const auto& m : mounts) {
    const std::string_view mp = m.mountPoint;
    bool holds = false;
    // The prefix rule would need a "/" after "/", so the root mount is taken for every absolute
    // path instead.
    if (mp == "/") holds = !path.empty() && path[0] == '/';
    else holds = path.size() >= mp.size() && path.compare(0, mp.size(), mp) == 0 &&
                 (path.size() == mp.size() || path[mp.size()] == '/');
    // The ">=" lets a later entry of equal length win. For "/home/a", "/home" beats "/", while
    // "/homes" fails the check for a following "/".
    if (holds && (!best || mp.size() >= best->mountPoint.size())) best = &m;
  }
  return best;
}
