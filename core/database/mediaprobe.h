#pragma once
// TMediaProbe: what the database asks about mounted media. The system probe
// reads the mount table, the removable-medium rule and the filesystem serials of
// toolsapi/volume.h; tests install a fake table.

#include <cstdint>
#include <string>
#include <vector>

class TMediaProbe {
public:
  virtual ~TMediaProbe() = default;
  // The mount points of the running system, in mount order.
  virtual std::vector<std::string> MountPoints() = 0;
  // A CD or removable medium is mounted there.
  virtual bool IsRemovable(const std::string& mountPoint) = 0;
  // The 32-bit serial of the filesystem mounted there; 0 when unknown.
  virtual std::uint32_t Serial(const std::string& mountPoint) = 0;
  // Places where a filesystem is mounted when present (the fstab's mount points);
  // with the folders below /media, /run/media and /mnt they tell an absent
  // medium from a missing file.
  virtual std::vector<std::string> ExpectedMountPoints() = 0;
};

class TSystemMediaProbe final : public TMediaProbe {
public:
  std::vector<std::string> MountPoints() override;
  bool IsRemovable(const std::string& mountPoint) override;
  std::uint32_t Serial(const std::string& mountPoint) override;
  std::vector<std::string> ExpectedMountPoints() override;
};

// The mount points of an fstab text (fstab(5)), without "/", swap and "none".
std::vector<std::string> ParseFstabMountPoints(const std::string& text);

// The deepest mount point that is `path` or a parent folder of it; "" when none.
std::string MountPointOf(const std::string& path, const std::vector<std::string>& mountPoints);

// True when `path` lies where a medium is mounted when present but no such
// medium is mounted now: below an expected mount point, or below the first
// folder level of /media/<user>/, /run/media/<user>/ or /mnt/, while the
// mount that holds the path is shallower than that place.
bool OnAbsentMedium(const std::string& path, const std::vector<std::string>& mountPoints,
                    const std::vector<std::string>& expectedMountPoints);
