/*
 * Answers questions about the filesystem holding a path. A path is normalized and matched against
 * the mount table from ReadMountInfo, which every lookup reads afresh; DeviceFor turns the
 * matching entry into a device number and a /dev node. The UUID and label come from the superblock
 * through libblkid, falling back to the udev links under /dev/disk/by-uuid and by-label, and
 * SerialFromUuid reduces a UUID to 32 bits.
 */
#include "toolsapi/volume.h"

#include <blkid/blkid.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include "platform/hexdigits.h"
#include "toolsapi/mountinfo.h"

namespace {

namespace fs = std::filesystem;

std::string Normalize(const std::string& path) {
  std::error_code ec;
  // Links are resolved in the part of the path that exists; on error the path is only made
  // absolute and lexically normalized. Trailing slashes go, so "/mnt/usb/" matches "/mnt/usb",
  // while "/" stays.
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) p = fs::absolute(path, ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

struct TDevice {
  dev_t number = 0;
  std::string node;  // "/dev/..." when known
};

std::optional<TDevice> DeviceFor(const std::string& path) {
  const auto mounts = ReadMountInfo();
  const TMountEntry* m = FindMountFor(mounts, Normalize(path));
  if (!m) return std::nullopt;
  TDevice dev;
  dev.number = makedev(m->major, m->minor);
  if (m->source.rfind("/dev/", 0) == 0) dev.node = m->source;
  // The kernel's name for the device number, when the source is not a node.
  std::ifstream uevent("/sys/dev/block/" + std::to_string(m->major) + ":" + std::to_string(m->minor) + "/uevent");
  std::string line;
  // Read only when the source gave no node; without a uevent file the node stays empty and
  // ProbeTag returns nothing.
  while (dev.node.empty() && std::getline(uevent, line))
    if (line.rfind("DEVNAME=", 0) == 0) dev.node = "/dev/" + line.substr(8);
  return dev;
}

// A tag of the filesystem on `node`, read from its superblock.
std::string ProbeTag(const std::string& node, const char* tag) {
  if (node.empty()) return {};
  std::unique_ptr<std::remove_pointer_t<blkid_probe>, void (*)(blkid_probe)> probe(
      blkid_new_probe_from_filename(node.c_str()), blkid_free_probe);
  if (!probe) return {};
  blkid_probe_enable_superblocks(probe.get(), 1);
  blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
  // Any non-zero result, nothing found or an error, yields no tag.
  if (blkid_do_safeprobe(probe.get()) != 0) return {};
  const char* value = nullptr;
  std::size_t len = 0;
  if (blkid_probe_lookup_value(probe.get(), tag, &value, &len) != 0 || !value) return {};
  std::string result(value, len);
  while (!result.empty() && result.back() == '\0') result.pop_back();
  return result;
}

// The entry of a /dev/disk/by-* folder that points at the device.
std::string LinkNameFor(const char* folder, dev_t number) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // stat follows the link to the device node; the first entry with a matching device number
    // wins.
    if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == number)
      return DecodeUdevName(it->path().filename().string());
  }
  return {};
}


}  // namespace

std::optional<std::uint32_t> SerialFromUuid(std::string_view uuid) {
  if (uuid.empty()) return std::nullopt;
  std::string digits;
  bool hexOnly = true;
  for (char c : uuid) {
    if (c == '-') continue;
    if (HexDigitValue(c) < 0) hexOnly = false;
    digits += c;
  }
  // Up to 16 hex digits form one number whose low 32 bits are kept: "ABCD-1234" gives 0xABCD1234,
  // "0123456789ABCDEF" gives 0x89ABCDEF.
  if (hexOnly && !digits.empty() && digits.size() <= 16) {
    std::uint64_t value = 0;
    for (char c : digits) value = value << 4 | static_cast<unsigned>(HexDigitValue(c));
    return static_cast<std::uint32_t>(value);
  }
  if (hexOnly && digits.size() == 32) {
    std::uint32_t folded = 0;
    for (int word = 0; word < 4; ++word) {
      std::uint32_t w = 0;
      for (int i = 0; i < 8; ++i) w = w << 4 | static_cast<unsigned>(HexDigitValue(digits[word * 8 + i]));
      folded ^= w;
    }
    return folded;
  }
  // Anything else, a text of dashes only included, is hashed over all its bytes, dashes too.
  std::uint32_t hash = 2166136261u;
  for (char c : uuid) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string DecodeUdevName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // All four characters of "\xHH" must be present with valid hex digits: "My\x20Disk" becomes
    // "My Disk", and a malformed escape stays literal.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexDigitValue(name[i + 2]) >= 0 &&
        HexDigitValue(name[i + 3]) >= 0) {
      out += static_cast<char>(HexDigitValue(name[i + 2]) * 16 + HexDigitValue(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string GetMountPoint(const std::string& path) {
  const auto mounts = ReadMountInfo();
  const TMountEntry* m = FindMountFor(mounts, Normalize(path));
  return m ? m->mountPoint : std::string{};
}

std::uint32_t GetVolumeSerialNumber(const std::string& path) {
  const auto dev = DeviceFor(path);
  if (!dev) return 0;
  std::string uuid = ProbeTag(dev->node, "UUID");
  // Fallback when the node is unknown or the probe found no UUID.
  if (uuid.empty()) uuid = LinkNameFor("/dev/disk/by-uuid", dev->number);
  return SerialFromUuid(uuid).value_or(0);
}

std::string GetVolumeName(const std::string& path) {
  const auto dev = DeviceFor(path);
  if (!dev) return {};
  std::string label = ProbeTag(dev->node, "LABEL");
  if (label.empty()) label = LinkNameFor("/dev/disk/by-label", dev->number);
  return label;
}

bool IsRemovableMedium(const std::string& mountPoint) {
  const auto mounts = ReadMountInfo();
  const std::string normalized = Normalize(mountPoint);
  const TMountEntry* m = FindMountFor(mounts, normalized);
  // Only the exact mount point qualifies, not a path below it.
  if (!m || m->mountPoint != normalized) return false;
  struct statvfs vfs {};
  // A full filesystem with no free block counts as removable, except the two read-only image
  // types.
  if (::statvfs(normalized.c_str(), &vfs) == 0 && vfs.f_blocks > 0 && vfs.f_bfree == 0 &&
      m->fsType != "squashfs" && m->fsType != "erofs")
    return true;
  // The flag sits on the whole disk; a partition's sysfs folder is inside the disk's.
  std::error_code ec;
  const fs::path sys = fs::canonical("/sys/dev/block/" + std::to_string(m->major) + ":" + std::to_string(m->minor), ec);
  if (ec) return false;
  // The first readable removable flag decides: the device's own folder first, then its parent,
  // which for a partition is the disk.
  for (const fs::path& dir : {sys, sys.parent_path()}) {
    std::ifstream flag(dir / "removable");
    int value = 0;
    if (flag >> value) return value == 1;
  }
  return false;
}

std::vector<std::string> ListMountPoints() {
  std::vector<std::string> points;
  for (const auto& m : ReadMountInfo()) points.push_back(m.mountPoint);
  return points;
}
