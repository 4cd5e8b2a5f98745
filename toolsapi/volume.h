#pragma once
// Identifying media: the mount point holding a path, the filesystem's 32-bit
// serial number and label, and the removable-medium rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mount point holding `path` (the path is made absolute and symbolic links
// are resolved as far as it exists); empty when none is found.
std::string GetMountPoint(const std::string& path);

// The 32-bit serial of the filesystem holding `path`, from its UUID (libblkid,
// else /dev/disk/by-uuid); 0 when unknown.
std::uint32_t GetVolumeSerialNumber(const std::string& path);
// The filesystem's label (libblkid, else /dev/disk/by-label); empty when none.
std::string GetVolumeName(const std::string& path);

// A filesystem UUID as a 32-bit serial. FAT ("ABCD-1234") and NTFS (16 hex
// digits) serials are numbers already: their low 32 bits. A 128-bit UUID is
// folded by XOR of its four 32-bit words. Other texts (e.g. ISO 9660 dates
// with hex digits only count as numbers) are hashed (FNV-1a). nullopt for "".
std::optional<std::uint32_t> SerialFromUuid(std::string_view uuid);

// udev escapes characters of labels in /dev/disk/by-label as "\xHH".
std::string DecodeUdevName(std::string_view name);

// A CD or removable medium: the filesystem at `mountPoint` reports free space 0
// and a size above 0 (read-only image filesystems of the system itself, squashfs
// and erofs, excepted), or the kernel marks its block device removable.
bool IsRemovableMedium(const std::string& mountPoint);

// The mount points of the running system, in mount order.
std::vector<std::string> ListMountPoints();
