/*
 * Checks that named data blocks can be appended behind a file's own content and then listed and
 * read back by name, and that writing a new set replaces the old blocks while keeping the original
 * bytes in front. It also checks that opening a missing file and opening a damaged file throw
 * EExeAffix with different reasons. Each damaged case is made by cutting or changing single bytes
 * of a valid file near its trailer.
 */
#include <gtest/gtest.h>

#include "support/testfiles.h"
#include "toolsapi/exeaffix.h"

namespace {

using testsupport::TempDir;

std::string ReadText(const std::string& file) {
  const auto bytes = testsupport::ReadAll(file);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ExeAffix, BlocksBehindOwnContentRoundTripAndRewritingReplacesThem) {
  TempDir dir;
  const std::string file = dir.File("prog");
  testsupport::WriteText(file, "ELF program bytes");
  std::string png(300, '\0');
  // Because 7 is odd, i * 7 runs through all 256 byte values, zero included, within the first 256
  // positions, so no byte value is lost in the round trip.
  for (std::size_t i = 0; i < png.size(); ++i) png[i] = static_cast<char>(i * 7);
  // "Leer" holds no data, which checks that a zero-length block is listed and read back as empty.
  TExeAffix::WriteAffixes(file, {{"Play.bmp", png}, {"Leer", ""}, {"Stop.bmp", "stop"}});
  {
    TExeAffix affix(file);
    EXPECT_EQ(affix.Names(), (std::vector<std::string>{"Play.bmp", "Leer", "Stop.bmp"}));
    std::string data;
    ASSERT_TRUE(affix.ReadAffix("Play.bmp", data));
    EXPECT_EQ(data, png);
    ASSERT_TRUE(affix.ReadAffix("Leer", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(affix.ReadAffix("Pause.bmp", data));
  }
  TExeAffix::WriteAffixes(file, {{"Pause.bmp", "pause"}});
  TExeAffix again(file);
  EXPECT_EQ(again.Names(), (std::vector<std::string>{"Pause.bmp"}));
  // rfind with start 0 checks that the file still begins with its own bytes.
  EXPECT_EQ(ReadText(file).rfind("ELF program bytes", 0), 0u);  // own content kept in front
  EXPECT_EQ(ReadText(file).find("stop"), std::string::npos);    // old blocks gone
}

TEST(ExeAffix, MissingAndDamagedFilesAreToldApart) {
  TempDir dir;
  try {
    TExeAffix affix(dir.File("fehlt.cf"));
    FAIL();
  } catch (const EExeAffix& e) {
    EXPECT_EQ(e.Reason(), EExeAffix::TReason::arMissing);
  }
  const std::string file = dir.File("res.cf");
  TExeAffix::WriteAffixes(file, {{"IconMP3.bmp", std::string(100, 'x')}, {"IconCD.bmp", "cd"}});
  std::string bytes = ReadText(file);

  // No trailer at all, a cut file, a block pointing past the directory, an absurd count.
  std::vector<std::string> damaged;
  damaged.push_back("just some bytes");
  // Dropping the first 40 bytes keeps the trailer but moves everything it points at.
  damaged.push_back(bytes.substr(40));
  std::string pastEnd = bytes;
  // Per the comment on this line, this byte holds the last block's size; 0x7f makes that block
  // reach past the directory.
  pastEnd[pastEnd.size() - kAffixTrailerSize - 8] = '\x7f';  // size of the last block
  damaged.push_back(pastEnd);
  std::string count = bytes;
  count[count.size() - kAffixTrailerSize + 3] = '\x7f';
  damaged.push_back(count);
  for (const std::string& d : damaged) {
    testsupport::WriteText(file, d);
    try {
      TExeAffix affix(file);
      ADD_FAILURE() << "accepted a damaged file of " << d.size() << " bytes";
    } catch (const EExeAffix& e) {
      EXPECT_EQ(e.Reason(), EExeAffix::TReason::arDamaged);
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
}

}  // namespace
