// The change report's lines for names that are bytes.

#include <gtest/gtest.h>

#include "core/database/changereport.h"
#include "toolsapi/text.h"

// The added names cover bytes that are not UTF-8, a newline, valid non-ASCII text and a cut
// multibyte sequence, and the removed name mixes invalid and plain bytes. Each must come out as
// exactly one line of valid UTF-8.
TEST(ChangeReport, NamesThatAreNotUtf8ShowWithReplacementCharactersOneLineEach) {
  TChangeReport report;
  report.IsUpdate = true;
  report.Added = {"/m/kaputt\xFF\xFE.mp3", "/m/zwei\nZeilen.mp3", "/m/Über.mp3", "/m/halb\xE2\x82.mp3"};
  report.Removed = {"/m/\x83\x65\x83\x58.mp3"};
  const std::vector<std::string> lines = ReportLines(report);
  // Each byte that does not fit UTF-8 becomes one U+FFFD, so a cut two-byte sequence gives two of
  // them. The newline is replaced the same way, so the name stays on a single line. Valid bytes
  // pass unchanged.
  const std::vector<std::string> want = {
      "Folgende(r) Song(s) (4) wurde(n) neu aufgenommen:",
      "/m/kaputt\uFFFD\uFFFD.mp3",
      "/m/zwei\uFFFDZeilen.mp3",
      "/m/Über.mp3",
      "/m/halb\uFFFD\uFFFD.mp3",
      "Folgende(r) Song(s) (1) wurde(n) aus der Datenbank entfernt:",
      "/m/\uFFFD\x65\uFFFD\x58.mp3",
  };
  EXPECT_EQ(lines, want);
  // Validity is also checked line by line, and the failing line is printed with the error.
  for (const auto& line : lines) EXPECT_TRUE(IsValidUtf8(line)) << line;
  // The report holds the keys unchanged.
  EXPECT_EQ(report.Added[0], "/m/kaputt\xFF\xFE.mp3");
}
