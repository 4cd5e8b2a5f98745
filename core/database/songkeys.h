#pragma once
// Song keys: a full path, or for a song on a CD or removable medium the CD key
// ":" + the medium's volume serial as 8 hex digits + ":" + the path below the
// medium's mount point, beginning with "/".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kCDKeyPrefixLength = 10;  // ":" + 8 digits + ":"

inline bool IsCDKey(std::string_view key) { return !key.empty() && key.front() == ':'; }

// The serial of a CD key (characters 2 to 9 as a hexadecimal number); false when
// they are not 8 hexadecimal digits.
bool CDKeySerial(std::string_view key, std::uint32_t& serial);
// ":" + 8 upper-case hex digits + ":" + the path (which begins with "/").
std::string MakeCDKey(std::uint32_t serial, std::string_view pathBelowMount);

// The mount points of the running system (/proc/self/mountinfo), "/" at least.
std::vector<std::string> CurrentMountPoints();
// The part of an absolute path below the deepest mount point that holds it,
// beginning with "/"; the path itself when only "/" holds it.
std::string PathBelowMountPoint(std::string_view path, const std::vector<std::string>& mountPoints);

// Two keys name the same file: both non-empty and equal, where a CD key compared
// with a plain path loses its prefix and the path loses its mount point.
bool SameSongFile(std::string_view a, std::string_view b, bool caseSensitive,
                  const std::vector<std::string>& mountPoints);
