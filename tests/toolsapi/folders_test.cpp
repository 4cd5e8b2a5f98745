/*
 * Checks the folder helpers, which take the temp, config, data, launcher and music folders from
 * environment variables and the user-dirs file and always return them with a trailing slash. It
 * also checks the parser for single entries of that file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testfiles.h"
#include "toolsapi/folders.h"
#include "support/scopedenv.h"

namespace {

namespace fs = std::filesystem;

TEST(Folders, FollowTheXdgVariablesWithTrailingSlash) {
  testsupport::TempDir dir;
  const std::string home = dir.Path().string();
  TScopedEnv h("HOME", home);
  // Passing nullopt unsets the variable, so the config folder falls back to HOME plus /.config/.
  TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  TScopedEnv data("XDG_DATA_HOME", home + "/data");
  // A relative TMPDIR is ignored, and the temp folder falls back to /tmp/.
  TScopedEnv tmp("TMPDIR", "relative/ignored");
  EXPECT_EQ(GetTempDir(), "/tmp/");
  EXPECT_EQ(GetConfigDir(), home + "/.config/");
  EXPECT_EQ(GetDataDir(), home + "/data/Melvox/");
  EXPECT_TRUE(fs::is_directory(home + "/data/Melvox"));  // created on demand
  EXPECT_EQ(GetProgramGroupDir(), home + "/data/applications/");
  EXPECT_EQ(GetMusicDir(), home + "/Music/");
  fs::create_directories(home + "/.config");
  testsupport::WriteText(home + "/.config/user-dirs.dirs",
                         "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  // Once user-dirs.dirs exists, the next call reads it and expands $HOME, so the result changes
  // from Music to Musik.
  EXPECT_EQ(GetMusicDir(), home + "/Musik/");
  const std::string exeDir = GetProgramFilesDir();
  // The program-files folder is the folder holding the running test binary.
  EXPECT_TRUE(fs::exists(exeDir + "toolsapi_tests"));
  EXPECT_EQ(GetWinDir().back(), '/');
}

TEST(Folders, UserDirsEntriesParseLikeTheShell) {
  const char* text =
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "  XDG_MUSIC_DIR=\"$HOME/Meine \\\"Musik\\\"\"\n"
      "XDG_MUSIC_DIRX=\"/wrong\"\n"
      "XDG_VIDEOS_DIR=relative\n"
      "XDG_PICTURES_DIR=\"/srv/bilder\"\n"
      "XDG_TEMPLATES_DIR=\"$HOMEx/no\"\n";
  // Leading spaces are skipped, escaped quotes inside the value are unescaped, and the longer name
  // XDG_MUSIC_DIRX does not match.
  EXPECT_EQ(ParseUserDirsEntry(text, "XDG_MUSIC_DIR", "/home/u"), "/home/u/Meine \"Musik\"");
  EXPECT_EQ(ParseUserDirsEntry(text, "XDG_PICTURES_DIR", "/home/u"), "/srv/bilder");
  // An unquoted value and a $HOMEx prefix are both rejected with an empty result, as is a name
  // that is absent.
  EXPECT_EQ(ParseUserDirsEntry(text, "XDG_VIDEOS_DIR", "/home/u"), "");
  EXPECT_EQ(ParseUserDirsEntry(text, "XDG_TEMPLATES_DIR", "/home/u"), "");
  EXPECT_EQ(ParseUserDirsEntry(text, "XDG_DOWNLOAD_DIR", "/home/u"), "");
}

}  // namespace
