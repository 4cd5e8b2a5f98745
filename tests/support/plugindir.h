#pragma once
// Points the plug-in search at a folder for the life of the object; made
// without a folder, at the build tree's folder of oxmpeg.OXP. For the suites
// built with MELVOX_OXMPEG_PATH.

#include <filesystem>
#include <string>

#include "support/scopedenv.h"
#include "toolsapi/oxplayerman.h"

#ifndef MELVOX_OXMPEG_PATH
#error "the suite needs MELVOX_OXMPEG_PATH"
#endif

namespace testsupport {

// The build tree's folder that holds oxmpeg.OXP.
inline std::string BuiltPlugInDir() { return std::filesystem::path(MELVOX_OXMPEG_PATH).parent_path().string(); }

class TPlugInDir {
public:
  TPlugInDir() : TPlugInDir(BuiltPlugInDir()) {}
  explicit TPlugInDir(const std::string& dir) : env_(kPlugInDirVariable, dir) {}

private:
  TScopedEnv env_;
};

}  // namespace testsupport
