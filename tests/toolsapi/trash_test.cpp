/*
 * Tests MoveToBin and its helpers against the freedesktop trash layout: an item is moved into a
 * trash folder's files directory and described by a .trashinfo file in its info directory.
 * XDG_DATA_HOME is pointed into a temporary folder with TScopedEnv, so the home trash lands under
 * data/Trash there. Further tests check when a shared .Trash folder on a top folder is used, how a
 * file on another filesystem is trashed, and how paths are escaped for the info file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support/testfiles.h"
#include "support/scopedenv.h"
#include "toolsapi/trash.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::string ReadText(const fs::path& file) {
  auto bytes = testsupport::ReadAll(file.string());
  return std::string(bytes.begin(), bytes.end());
}

TEST(Trash, MovesIntoTheHomeTrashWithInfoAndUniqueNames) {
  TempDir dir;
  TScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
  fs::create_directories(dir.Path() / "a");
  fs::create_directories(dir.Path() / "b");
  const std::string first = (dir.Path() / "a" / "Lied über uns.mp3").string();
  const std::string second = (dir.Path() / "b" / "Lied über uns.mp3").string();
  testsupport::WriteText(first, "first");
  testsupport::WriteText(second, "second");
  ASSERT_TRUE(MoveToBin(first));
  ASSERT_TRUE(MoveToBin(second));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  const fs::path trash = dir.Path() / "data" / "Trash";
  EXPECT_EQ(ReadText(trash / "files" / "Lied über uns.mp3"), "first");
  // A second file with the same name gets .2 before its extension, so both fit in files without
  // overwriting each other.
  EXPECT_EQ(ReadText(trash / "files" / "Lied über uns.2.mp3"), "second");
  const std::string info = ReadText(trash / "info" / "Lied über uns.2.mp3.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
  // The Path line holds the original absolute path URL-escaped: spaces become %20 and ü its two
  // UTF-8 bytes.
  EXPECT_NE(info.find("/b/Lied%20%C3%BCber%20uns.mp3\n"), std::string::npos);
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);
  // The 19 characters after DeletionDate= are a date and time; only the dash after the year and
  // the T separator are checked.
  const std::string date = info.substr(info.find("DeletionDate=") + 13, 19);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[10], 'T');
  struct stat st {};
  ASSERT_EQ(::stat((trash / "files").c_str(), &st), 0);
  // The trash files folder is created readable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Trash, FoldersAndLinksGoWholeAndMissingFilesFail) {
  TempDir dir;
  TScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
  fs::create_directories(dir.Path() / "album" / "cd1");
  testsupport::WriteText((dir.Path() / "album" / "cd1" / "t.mp3").string(), "x");
  fs::create_symlink(dir.Path() / "album", dir.Path() / "link");
  // A symbolic link is moved as a link, not followed.
  ASSERT_TRUE(MoveToBin((dir.Path() / "link").string()));
  EXPECT_TRUE(fs::exists(dir.Path() / "album" / "cd1" / "t.mp3"));  // the target stays
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "data" / "Trash" / "files" / "link"));
  ASSERT_TRUE(MoveToBin((dir.Path() / "album").string()));
  EXPECT_TRUE(fs::exists(dir.Path() / "data" / "Trash" / "files" / "album" / "cd1" / "t.mp3"));
  EXPECT_FALSE(MoveToBin((dir.Path() / "nothing.mp3").string()));
  EXPECT_FALSE(MoveToBin(""));
  // The data folder contains the trash itself, so moving it is refused.
  EXPECT_FALSE(MoveToBin((dir.Path() / "data").string()));  // the trash cannot hold itself
}

TEST(Trash, TopdirTrashPrefersAValidSharedTrash) {
  TempDir dir;
  const std::string top = dir.Path().string();
  const uid_t uid = ::getuid();
  // A symbolic link named .Trash is refused.
  fs::create_directories(dir.Path() / "elsewhere");
  fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / ".Trash");
  // When .Trash is unusable, the per-user .Trash-$uid folder in the top folder is returned
  // instead.
  EXPECT_EQ(TopdirTrashFor(top, uid), top + "/.Trash-" + std::to_string(uid));
  // Nothing is written through the refused link: no user folder appears in its target.
  EXPECT_FALSE(fs::exists(dir.Path() / "elsewhere" / std::to_string(uid)));
  fs::remove(dir.Path() / ".Trash");
  // Without the sticky bit it is refused too.
  fs::create_directory(dir.Path() / ".Trash");
  EXPECT_EQ(TopdirTrashFor(top, uid), top + "/.Trash-" + std::to_string(uid));
  ::chmod((dir.Path() / ".Trash").c_str(), 01777);
  const std::string shared = TopdirTrashFor(top, uid);
  EXPECT_EQ(shared, top + "/.Trash/" + std::to_string(uid));
  EXPECT_TRUE(fs::is_directory(shared + "/files"));
  EXPECT_TRUE(fs::is_directory(shared + "/info"));
  // A file in the way of .Trash-$uid leaves no trash at all.
  TempDir other;
  testsupport::WriteText(other.File(".Trash-" + std::to_string(uid)), "");
  // A regular file named .Trash-$uid blocks the fallback too, so the result is empty.
  EXPECT_EQ(TopdirTrashFor(other.Path().string(), uid), "");
}

TEST(Trash, FileOnAnotherFilesystemGoesToItsTopdirTrash) {
  // /dev/shm is a tmpfs of its own on Linux; skip where it shares the temp folder's filesystem.
  TempDir dir;
  struct stat shm {}, tmp {};
  // Equal st_dev values mean the same filesystem, where the file would go to the home trash
  // instead.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.Path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable filesystem";
  TScopedEnv data("XDG_DATA_HOME", (dir.Path() / "data").string());
  const std::string uid = std::to_string(::getuid());
  const fs::path trash = fs::path("/dev/shm") / (".Trash-" + uid);
  const bool hadTrash = fs::exists(trash);
  // The process id keeps the name apart from other runs using /dev/shm.
  const std::string name = "melvox-trash-test-" + std::to_string(::getpid()) + ".mp3";
  const fs::path file = fs::path("/dev/shm") / name;
  testsupport::WriteText(file.string(), "x");
  const bool moved = MoveToBin(file.string());
  const bool inTrash = fs::exists(trash / "files" / name);
  std::string info;
  if (inTrash) info = ReadText(trash / "info" / (name + ".trashinfo"));
  // Cleanup runs before the checks, so a failing expectation still leaves /dev/shm as it was; the
  // error code keeps remove from throwing, and the trash folder is removed only if this test
  // created it.
  std::error_code ec;
  fs::remove(file, ec);
  fs::remove(trash / "files" / name, ec);
  fs::remove(trash / "info" / (name + ".trashinfo"), ec);
  if (!hadTrash) fs::remove_all(trash, ec);
  EXPECT_TRUE(moved);
  EXPECT_TRUE(inTrash);
  // In a top-folder trash the Path line is relative to the top folder, here just the file name.
  EXPECT_NE(info.find("\nPath=" + name + "\n"), std::string::npos);  // relative to the top folder
}

TEST(Trash, EscapesPathsAsUrls) {
  // Space, percent, ä, hash and question mark are escaped, while slashes stay.
  EXPECT_EQ(EscapeTrashPath("/a b/c%d/ä#?.mp3"), "/a%20b/c%25d/%C3%A4%23%3F.mp3");
}

}  // namespace
