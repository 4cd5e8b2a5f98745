#pragma once
// The walk of a folder tree for music files not yet in the database. It
// touches no database state, so it runs on any thread; what it needs of the
// removable media is gathered beforehand by the caller.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct TWalkMedia {
  std::vector<std::string> Mounts;
  // Mount point -> serial of the removable media whose songs get CD keys.
  std::map<std::string, std::uint32_t> MediumSerial;
};

// Asked before each folder is read, with the number of folders so far; true
// stops the walk.
using TWalkProgress = std::function<bool(int folders, const std::string& folder)>;

// Appends to `found` the keys of the music files below `folder` that are not
// in the sorted `knownKeys`: each folder's files in name order, then its
// sub-folders in name order. Leftovers of our interrupted writes are tidied
// in each folder entered. Returns the number of keys appended.
int WalkMusicFolder(const std::string& folder, bool withSubdirs, const TWalkMedia& media,
                    const std::vector<std::string>& knownKeys, const TWalkProgress& progress,
                    std::vector<std::string>& found);
