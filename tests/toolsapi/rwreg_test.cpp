/*
 * Checks TRWReg, a settings store that maps registry-style key paths to .conf files below the
 * config folder and writes each value as one typed text line. The tests cover round trips of every
 * value kind, including awkward names and strings, and the defaults returned for missing or
 * mismatched types. They also cover malformed lines, which are counted and kept on rewrite, the
 * file size limit, writes that fail at each stage, batching between BeginUpdate and EndUpdate,
 * export and import of a key, and reporting of a failed write when an object is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "support/testfiles.h"
#include "toolsapi/rwreg.h"
#include "toolsapi/scriptedmessages.h"
#include "support/scopedenv.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::string ReadText(const std::string& file) {
  auto bytes = testsupport::ReadAll(file);
  return std::string(bytes.begin(), bytes.end());
}

TEST(RWReg, KeyMapsToAFileBelowTheConfigFolder) {
  TempDir dir;
  TScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
  const std::string base = dir.Path().string() + "/Zub/";
  // The leading backslash is optional. The Software part is dropped, the remaining parts become
  // folders, and the last part becomes the .conf file.
  EXPECT_EQ(SettingsFileForKey("\\Software\\Zub\\Melvox3"), base + "Melvox3.conf");
  EXPECT_EQ(SettingsFileForKey("Software\\Zub\\Melvox3"), base + "Melvox3.conf");
  EXPECT_EQ(SettingsFileForKey("\\Software\\Zub\\Melvox3\\Desktop1"), base + "Melvox3/Desktop1.conf");
  EXPECT_EQ(SettingsFileForKey("\\Software\\Zub\\..\\..\\etc"), base + "_/_/etc.conf");
  // An empty key maps to Default.conf.
  EXPECT_EQ(SettingsFileForKey(""), base + "Default.conf");
  {
    TRWReg reg("\\Software\\Zub\\Melvox3");
    reg.W("AutoSave", 60000);
  }
  const std::string file = base + "Melvox3.conf";
  ASSERT_TRUE(fs::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The file is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TRWReg("\\Software\\Zub\\Melvox3").R2("AutoSave", 0), 60000);
}

TEST(RWReg, EveryKindRoundTripsThroughTheFile) {
  TempDir dir;
  const std::string file = dir.File("k.conf");
  const std::vector<std::string> awkward = {
      "", " leading and trailing ", "a=b=c", "line1\nline2\r\nline3", "tab\there", "back\\slash\\",
      "Grüße 😀 ünïcödé", std::string("nul\0byte", 8), "\\x41 is not an escape", "[section]", "; comment",
      "\x01\x1f\x7f", "ends with backslash \\"};
  // The block mixes zero bytes and 0xFF to check that raw binary survives the text format.
  const std::uint8_t block[12] = {0x44, 0xAC, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0xFF};
  {
    TRWReg reg("Test", file);
    // Between BeginUpdate and EndUpdate the values are collected and the file is written once.
    reg.BeginUpdate();
    for (std::size_t i = 0; i < awkward.size(); ++i) reg.W("S" + std::to_string(i), awkward[i]);
    reg.W("Int", -123456);
    reg.W("Big", std::int64_t{-9000000000000000000});
    reg.W("Serial", std::uint32_t{0xDEADBEEF});
    // The largest 64-bit unsigned value checks that no signed conversion takes place.
    reg.W("U64", std::uint64_t{18446744073709551615u});
    reg.W("Yes", true);
    reg.W("No", false);
    reg.W("Block", block, sizeof block);
    reg.W("Empty", TRegBinary{});
    // A value name containing "=", ";", a newline and a backslash must be escaped to survive.
    reg.W("Odd name = with ; and \n and \\", "v");
    reg.W(" ;x", "name that looks like a comment");
    // The empty name is stored and read back like any other value.
    reg.W("", "default value");
    reg.EndUpdate();
  }
  TRWReg reg("Test", file);
  EXPECT_TRUE(reg.LoadStatus().Ok());
  for (std::size_t i = 0; i < awkward.size(); ++i) EXPECT_EQ(reg.R2("S" + std::to_string(i), "?"), awkward[i]) << i;
  EXPECT_EQ(reg.R2("Int", 0), -123456);
  EXPECT_EQ(reg.R2("Big", std::int64_t{0}), std::int64_t{-9000000000000000000});
  EXPECT_EQ(reg.R2("Serial", 0u), 0xDEADBEEFu);
  EXPECT_EQ(reg.R2("U64", std::uint64_t{0}), 18446744073709551615u);
  EXPECT_TRUE(reg.R2("Yes", false));
  EXPECT_FALSE(reg.R2("No", true));
  std::uint8_t got[12] = {};
  EXPECT_TRUE(reg.R("Block", got, sizeof got));
  EXPECT_EQ(std::memcmp(got, block, sizeof block), 0);
  TRegBinary empty{1};
  EXPECT_TRUE(reg.R("Empty", empty));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(reg.R2("Odd name = with ; and \n and \\", ""), "v");
  EXPECT_EQ(reg.R2(" ;x", ""), "name that looks like a comment");
  EXPECT_EQ(reg.R2("", ""), "default value");
  // Every value is on one line of its own.
  const std::string text = ReadText(file);
  // The newlines inside the strings and names must be escaped, or they would add lines and break
  // this count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(reg.ValueNames().size()) + 2);
}

TEST(RWReg, MissingAndMismatchedValuesGiveTheDefault) {
  TempDir dir;
  TRWReg reg("Test", dir.File("k.conf"));
  EXPECT_EQ(reg.R2("Nothing", 7), 7);
  EXPECT_EQ(reg.R2("Nothing", "dflt"), "dflt");
  reg.W("Text", "12");
  reg.W("Neg", -1);
  reg.W("Block", TRegBinary{1, 2, 3});
  // A string value is not parsed as a number, so the default is returned.
  EXPECT_EQ(reg.R2("Text", 5), 5);        // a string is no number
  EXPECT_EQ(reg.R2("Neg", "x"), "x");     // a number is no string
  // A 32-bit -1 read as unsigned 32-bit gives 0xFFFFFFFF.
  EXPECT_EQ(reg.R2("Neg", 0u), 0xFFFFFFFFu);  // a 32-bit value keeps its bits
  EXPECT_EQ(reg.R2("Neg", std::uint64_t{9}), 9u);  // but does not fit 64-bit unsigned
  // The value -1 reads as true, since the default here is false.
  EXPECT_TRUE(reg.R2("Neg", false));
  std::uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_FALSE(reg.R("Block", buf, sizeof buf));  // wrong size: buffer untouched
  EXPECT_EQ(buf[0], 9);
  reg.W("Serial", std::uint32_t{0x80000001});
  // An unsigned 32-bit value read as signed keeps its bits and comes out negative.
  EXPECT_EQ(reg.R2("Serial", 0), static_cast<std::int32_t>(0x80000001));
}

TEST(RWReg, DeleteValueAndExistence) {
  TempDir dir;
  const std::string file = dir.File("k.conf");
  TRWReg reg("Test", file);
  reg.W("A", 1);
  reg.W("B", 2);
  EXPECT_TRUE(reg.ValueExists("A"));
  EXPECT_TRUE(reg.DeleteValue("A"));
  // The second delete finds nothing and returns false.
  EXPECT_FALSE(reg.DeleteValue("A"));
  // A fresh object sees the delete, so it was written to the file.
  TRWReg again("Test", file);
  EXPECT_FALSE(again.ValueExists("A"));
  EXPECT_EQ(again.ValueNames(), std::vector<std::string>{"B"});
}

TEST(RWReg, MalformedLinesAreSkippedReportedAndKept) {
  TempDir dir;
  const std::string file = dir.File("k.conf");
  testsupport::WriteText(file,
                         "; comment\r\n"
                         "[\\\\Software\\\\Zub\\\\Melvox3]\r\n"
                         "Good=int:5\r\n"
                         "no equals sign\r\n"
                         "Bad=int:5x\r\n"
                         "Future=float:1.5\r\n"
                         "BadHex=hex:abc\r\n"
                         "BadEscape=str:\\q\r\n"
                         "Cut=str:\\x4\r\n"
                         "  Spaced  =  bool:true\r\n"
                         "[unterminated\r\n"
                         "Over=int:99999999999999999999\r\n");
  TRWReg reg("Test", file);
  EXPECT_EQ(reg.LoadStatus().badLines, 8u);
  EXPECT_EQ(reg.LoadStatus().firstBadLine, 4u);
  EXPECT_EQ(reg.R2("Good", 0), 5);
  EXPECT_TRUE(reg.R2("Spaced", false));
  reg.W("New", "x");
  // A value a newer version wrote survives our write.
  EXPECT_NE(ReadText(file).find("Future=float:1.5"), std::string::npos);
  TRWReg again("Test", file);
  // The skipped lines are still in the file after the write, so they are found and counted again.
  EXPECT_EQ(again.LoadStatus().badLines, 8u);
  EXPECT_EQ(again.R2("New", ""), "x");
}

TEST(RWReg, BinaryGarbageAndOversizedFilesDoNotCrash) {
  TempDir dir;
  const std::string file = dir.File("k.conf");
  testsupport::Bytes garbage;
  // 5000 bytes in a repeating pattern, with no line structure, make the load report a non-OK
  // status instead of crashing.
  for (int i = 0; i < 5000; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 131 + 7));
  testsupport::WriteAll(file, garbage);
  TRWReg reg("Test", file);
  EXPECT_FALSE(reg.LoadStatus().Ok());
  const std::string big = dir.File("big.conf");
  // One byte over kMaxSettingsFileSize sets the tooLarge status.
  testsupport::WriteText(big, std::string(kMaxSettingsFileSize + 1, 'a'));
  TRWReg large("Test", big);
  EXPECT_TRUE(large.LoadStatus().tooLarge);
}

TEST(RWReg, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string file = dir.File("k.conf");
  {
    TRWReg reg("Test", file);
    reg.W("Keep", "old");
  }
  const std::string before = ReadText(file);
  // A fault is thrown at each write stage in turn. Each one must surface as ERWRegException
  // carrying the original message and leave the old file byte for byte unchanged.
  for (auto stage : {TAtomicWriteStage::awTempCreated, TAtomicWriteStage::awDataWritten, TAtomicWriteStage::awSynced}) {
    TRWReg reg("Test", file);
    reg.SetWriteFault([stage](TAtomicWriteStage s) {
      if (s == stage) throw std::runtime_error("Datenträger voll");
    });
    try {
      reg.W("Keep", "new");
      FAIL() << "the write should have failed";
    } catch (const ERWRegException& e) {
      EXPECT_NE(std::string(e.what()).find("Datenträger voll"), std::string::npos);
    }
    EXPECT_EQ(ReadText(file), before);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().extension() != ".lock") ++entries;  // the lock file stays by design
    // Apart from the lock, only the settings file is left, with no temporary file.
    EXPECT_EQ(entries, 1u);
  }
  // A real failure: the folder cannot be created because a file is in the way.
  testsupport::WriteText(dir.File("blocker"), "");
  // The parent path is a regular file, so the folder cannot be created and the write throws.
  TRWReg blocked("Test", dir.File("blocker/k.conf"));
  EXPECT_THROW(blocked.W("X", 1), ERWRegException);
}

TEST(RWReg, UpdateBatchesWritesIntoOne) {
  TempDir dir;
  const std::string file = dir.File("k.conf");
  TRWReg reg("Test", file);
  int writes = 0;
  // awSynced is reached once for each completed file write, which lets the hook count the writes.
  reg.SetWriteFault([&](TAtomicWriteStage s) {
    if (s == TAtomicWriteStage::awSynced) ++writes;
  });
  reg.BeginUpdate();
  for (int i = 0; i < 50; ++i) reg.W("V" + std::to_string(i), i);
  // While the update is open, nothing is written to disk.
  EXPECT_FALSE(fs::exists(file));
  reg.EndUpdate();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(TRWReg("Test", file).R2("V49", 0), 49);
}

TEST(RWReg, ExportAndImportOfAKey) {
  TempDir dir;
  TScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
  {
    TRWReg reg("\\Software\\Zub\\Melvox3");
    reg.W("Layout", TRegBinary{1, 2, 3});
    reg.W("Name", "Arbeitsplatz 1");
  }
  const std::string desktop = dir.File("Layout.df");
  SaveRegKey("\\Software\\Zub\\Melvox3", desktop);
  {
    TRWReg reg("\\Software\\Zub\\Melvox3");
    reg.W("Name", "geändert");
    reg.W("Extra", 1);
  }
  // The two-argument LoadRegKey replaces the key's values instead of merging, which drops Extra.
  EXPECT_TRUE(LoadRegKey("\\Software\\Zub\\Melvox3", desktop).Ok());
  TRWReg reg("\\Software\\Zub\\Melvox3");
  EXPECT_EQ(reg.R2("Name", ""), "Arbeitsplatz 1");
  EXPECT_FALSE(reg.ValueExists("Extra"));  // an import replaces the key
  EXPECT_THROW(LoadRegKey("\\Software\\Zub\\Melvox3", dir.File("missing.df")), ERWRegException);
}

}  // namespace

// The object is destroyed with an update still open, so its destructor tries the write. The
// failure is reported through the messages object as a single error naming the cause, instead of
// being thrown.
TEST(RWReg, UpdateLeftOpenThatCannotBeWrittenIsReported) {
  testsupport::TempDir dir;
  TScriptedMessages messages;
  {
    TRWReg reg("Test", dir.File("k.conf"));
    reg.SetMessages(&messages);
    reg.SetWriteFault([](TAtomicWriteStage s) {
      if (s == TAtomicWriteStage::awDataWritten) throw std::runtime_error("Datenträger voll");
    });
    reg.BeginUpdate();
    reg.W("V", 1);
  }  // destroyed with the update open, as after an exception
  const auto errors = messages.Texts(TMessageCallKind::mcErr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Datenträger voll"), std::string::npos) << errors[0];
}
