#pragma once
// Mount table from /proc/self/mountinfo (proc(5)): one line per mount,
//   36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue
// mount ID, parent ID, major:minor, root, mount point, options, optional fields
// up to "-", filesystem type, source, super options. Paths escape space, tab,
// newline and backslash as octal "\040", "\011", "\012", "\134".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TMountEntry {
  int mountId = 0;
  int parentId = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;        // the folder of the filesystem mounted here
  std::string mountPoint;
  std::string options;
  std::string fsType;
  std::string source;      // e.g. "/dev/sdb1"
  std::string superOptions;
};

// Entries past this count are ignored.
constexpr std::size_t kMaxMountEntries = 65536;

// Malformed lines are skipped.
std::vector<TMountEntry> ParseMountInfo(std::string_view text);
// The running process's table; empty when it cannot be read.
std::vector<TMountEntry> ReadMountInfo();
// Undoes the octal escapes; an incomplete escape stays as it is.
std::string UnescapeMountField(std::string_view field);
// The mount holding the absolute, normalized `path`: the longest mount point that
// is `path` or a parent folder of it; of equal ones the later (the top) mount.
// nullptr when none matches.
const TMountEntry* FindMountFor(const std::vector<TMountEntry>& mounts, std::string_view path);
