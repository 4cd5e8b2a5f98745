#pragma once
// A mount table the tests make up: mount points, removable ones with serials,
// and places where media are expected. As made, a system without removable
// media: only "/" is mounted and CD keys never resolve.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/database/mediaprobe.h"

namespace testsupport {

class TFakeMediaProbe final : public TMediaProbe {
public:
  std::vector<std::string> mounts{"/"};
  std::map<std::string, std::uint32_t> removable;  // mount point -> serial
  std::vector<std::string> expected;

  std::vector<std::string> MountPoints() override { return mounts; }
  bool IsRemovable(const std::string& m) override { return removable.count(m) > 0; }
  std::uint32_t Serial(const std::string& m) override {
    const auto it = removable.find(m);
    return it == removable.end() ? 0 : it->second;
  }
  std::vector<std::string> ExpectedMountPoints() override { return expected; }
};

}  // namespace testsupport
