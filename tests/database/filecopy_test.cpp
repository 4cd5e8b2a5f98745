// Copying a file beside its target: the replace policy, the copy's permission
// bits, and no half file after a cancel or a failure.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/database/filecopy.h"
#include "platform/filesync.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;
using testsupport::Bytes;

namespace {

// Byte i is seed + 7*i cut to 8 bits (seed 3 gives 3, 10, 17, ...), so the content varies along
// the file and a block written to the wrong offset changes what is read back.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Every name in the folder, hidden ones too.
std::set<std::string> Names(const fs::path& folder) {
  // Callers compare this against an exact set, so any temporary file left beside the target makes
  // the check fail.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Masks with 0777 to keep only the permission bits and drop the file-type bits of st_mode; a
// failing stat is reported as a test failure.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

struct TCopyFixture {
  testsupport::TempDir dir;
  std::string source = dir.File("quelle/lied.mp3");
  fs::path target = dir.Path() / "ziel";
  // Three full blocks plus 17 bytes, so a copy takes four blocks and the last one is partial.
  Bytes content = Pattern(3 * kCopyBlockSize + 17, 3);

  TCopyFixture() {
    fs::create_directories(dir.Path() / "quelle");
    fs::create_directories(target);
    testsupport::WriteAll(source, content);
  }
  // Defaults to the source's own file name, so the copy lands as ziel/lied.mp3.
  std::string Target(const std::string& name = "lied.mp3") const { return (target / name).string(); }
};

}  // namespace

// With rpKeepExisting an existing target is left byte for byte and nothing else appears beside it;
// with rpReplace it is overwritten.
TEST(FileCopy, KeepsOrReplacesAnExistingTargetAsAsked) {
  TCopyFixture f;
  testsupport::WriteText(f.Target(), "alt");
  EXPECT_EQ(CopyFileBeside(f.source, f.Target(), TCopyReplace::rpKeepExisting, TCopyMode::cmSource),
            TCopyResult::crTargetExists);
  EXPECT_EQ(testsupport::ReadAll(f.Target()), (Bytes{'a', 'l', 't'}));
  EXPECT_EQ(Names(f.target), std::set<std::string>{"lied.mp3"});

  int blocks = 0;
  EXPECT_EQ(CopyFileBeside(f.source, f.Target(), TCopyReplace::rpReplace, TCopyMode::cmSource,
                           [&](std::uint64_t done, std::uint64_t size) {
                             EXPECT_EQ(size, f.content.size());
                             // The callback sees the running total after each block, capped at the
                             // size: kCopyBlockSize, 2x, 3x, then 3x + 17 on the fourth call.
                             EXPECT_EQ(done, std::min<std::uint64_t>(++blocks * kCopyBlockSize, size));
                             return true;
                           }),
            TCopyResult::crCopied);
  // Four calls, one per block, matching the three full blocks and one partial block.
  EXPECT_EQ(blocks, 4);
  EXPECT_EQ(testsupport::ReadAll(f.Target()), f.content);
  EXPECT_EQ(Names(f.target), std::set<std::string>{"lied.mp3"});

  // A new name is written with either policy.
  EXPECT_EQ(CopyFileBeside(f.source, f.Target("neu.mp3"), TCopyReplace::rpKeepExisting, TCopyMode::cmSource),
            TCopyResult::crCopied);
  EXPECT_EQ(testsupport::ReadAll(f.Target("neu.mp3")), f.content);
}

// The target only appears after the first block has been written, so rpKeepExisting must also hold
// when the copy is finished, not just at the start.
TEST(FileCopy, AFileThatAppearsDuringTheCopyIsKept) {
  TCopyFixture f;
  const auto appear = [&](std::uint64_t done, std::uint64_t) {
    // Fires on the first progress call, while the copy is still unfinished.
    if (done == kCopyBlockSize) testsupport::WriteText(f.Target(), "neu da");
    return true;
  };
  EXPECT_EQ(CopyFileBeside(f.source, f.Target(), TCopyReplace::rpKeepExisting, TCopyMode::cmSource, appear),
            TCopyResult::crTargetExists);
  EXPECT_EQ(testsupport::ReadAll(f.Target()), (Bytes{'n', 'e', 'u', ' ', 'd', 'a'}));
  EXPECT_EQ(Names(f.target), std::set<std::string>{"lied.mp3"});
}

TEST(FileCopy, CancelOrFailureLeavesNoHalfFileAndTheTargetAsItWas) {
  // Both policies must leave the folder as it was after a cancel, a write failure or a refused
  // rename.
  for (const TCopyReplace replace : {TCopyReplace::rpKeepExisting, TCopyReplace::rpReplace}) {
    SCOPED_TRACE(static_cast<int>(replace));
    TCopyFixture f;
    // Cancelled after the second block, into a free name.
    int calls = 0;
    // The first call returns true (1 < 2) and the second returns false, so the copy stops after
    // its second block and reports crCancelled.
    EXPECT_EQ(CopyFileBeside(f.source, f.Target(), replace, TCopyMode::cmSource,
                             [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }),
              TCopyResult::crCancelled);
    // Empty means neither the target nor any partly written file remains.
    EXPECT_TRUE(Names(f.target).empty());

    // A full disk at the third write, over an existing file when replacing.
    if (replace == TCopyReplace::rpReplace) testsupport::WriteText(f.Target(), "alt");
    int writes = 0;
    // Because of the short-circuit, only Write calls are counted; the first two pass and the third
    // returns false, which simulates a full disk.
    SetWriteCallHook([&](TWriteCall call) { return call != TWriteCall::Write || ++writes < 3; });
    const TCopyResult failed = CopyFileBeside(f.source, f.Target(), replace, TCopyMode::cmSource);
    // Clears the hook so that later copies in the loop are not affected.
    SetWriteCallHook({});
    EXPECT_EQ(failed, TCopyResult::crFailed);
    // With rpReplace the old content "alt" has to survive the failed write, so the new data must
    // not go into the target itself.
    if (replace == TCopyReplace::rpReplace) {
      EXPECT_EQ(Names(f.target), std::set<std::string>{"lied.mp3"});
      EXPECT_EQ(testsupport::ReadAll(f.Target()), (Bytes{'a', 'l', 't'}));
    } else {
      EXPECT_TRUE(Names(f.target).empty());
    }

    // The rename refused: the flushed copy goes as well.
    SetWriteCallHook([](TWriteCall call) { return call != TWriteCall::Rename; });
    // A new name, b.mp3, so only the refused rename decides the result.
    const TCopyResult unnamed = CopyFileBeside(f.source, f.Target("b.mp3"), replace, TCopyMode::cmSource);
    SetWriteCallHook({});
    EXPECT_EQ(unnamed, TCopyResult::crFailed);
    // The lied.mp3 written in the rpReplace branch is still there; apart from it the folder is
    // empty.
    EXPECT_EQ(Names(f.target), replace == TCopyReplace::rpReplace ? std::set<std::string>{"lied.mp3"}
                                                                  : std::set<std::string>{});
  }
}

// A directory as the source and a source that does not exist both give crFailed and create
// nothing.
TEST(FileCopy, RefusesWhatIsNoRegularFile) {
  TCopyFixture f;
  EXPECT_EQ(CopyFileBeside(f.dir.File("quelle"), f.Target(), TCopyReplace::rpReplace, TCopyMode::cmSource),
            TCopyResult::crFailed);
  EXPECT_EQ(CopyFileBeside(f.dir.File("fehlt.mp3"), f.Target(), TCopyReplace::rpReplace, TCopyMode::cmSource),
            TCopyResult::crFailed);
  EXPECT_TRUE(Names(f.target).empty());
}

TEST(FileCopy, TheCopyGetsTheSourcesBitsOrIsMadeWritableForTheOwner) {
  TCopyFixture f;
  // A read-only source, so the two modes produce different results.
  fs::permissions(f.source, fs::perms(0444));
  ASSERT_EQ(CopyFileBeside(f.source, f.Target("a.mp3"), TCopyReplace::rpReplace, TCopyMode::cmSource),
            TCopyResult::crCopied);
  EXPECT_EQ(ModeOf(f.Target("a.mp3")), 0444u);
  ASSERT_EQ(CopyFileBeside(f.source, f.Target("b.mp3"), TCopyReplace::rpKeepExisting, TCopyMode::cmOwnerWritable),
            TCopyResult::crCopied);
  // cmOwnerWritable adds the owner's write bit: 0444 becomes 0644.
  EXPECT_EQ(ModeOf(f.Target("b.mp3")), 0644u);
}

// lied.mp3 and lied (1).mp3 are taken, so the first free numbered name is lied (2).mp3.
TEST(FileCopy, ToAFreeNameNumbersTheName) {
  TCopyFixture f;
  testsupport::WriteText(f.Target(), "alt");
  testsupport::WriteText(f.Target("lied (1).mp3"), "alt");
  std::string written;
  // written is an out parameter that receives the path actually used.
  EXPECT_EQ(CopyFileToFreeName(f.source, f.Target(), written, TCopyMode::cmSource), TCopyResult::crCopied);
  EXPECT_EQ(written, f.Target("lied (2).mp3"));
  EXPECT_EQ(testsupport::ReadAll(written), f.content);
  // The taken name is not touched.
  EXPECT_EQ(testsupport::ReadAll(f.Target()), (Bytes{'a', 'l', 't'}));
}
