// The internet search: the query as sent, the page parsed, hostile pages,
// the missing server setting, a failing server.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internet/internetsearch.h"
#include "support/loopbackserver.h"
#include "platform/loopruntime.h"
#include "support/scopedenv.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"

namespace {

// Builds one result row in the markup the parser looks for: a link to artistInfo.php holding the
// artist, then a song link whose g= parameter is the row's id and whose text is the title.
std::string Row(const std::string& artist, const std::string& id, const std::string& title) {
  return "<tr><td><a href=\"/list/artistInfo.php?a=1\">" + artist + "</a></td><td><a href=\"/list/song.php?&g=" + id +
         "\">" + title + "</a></td></tr>\n";
}

TEST(InternetSearch, TheQueryIsEncodedAsTyped) {
  // Form encoding: a space becomes +, reserved characters such as / and & become %XX escapes.
  EXPECT_EQ(FormEncode("AC/DC & Friends"), "AC%2FDC+%26+Friends");
  // Non-ASCII text is escaped byte by byte from its UTF-8 form, so each umlaut becomes two
  // escapes.
  EXPECT_EQ(FormEncode("Mötley Crüe"), "M%C3%B6tley+Cr%C3%BCe");
  EXPECT_EQ(FormEncode("東京"), "%E6%9D%B1%E4%BA%AC");
  EXPECT_EQ(FormEncode("a=b?c#d"), "a%3Db%3Fc%23d");
  // The search path is joined to a base that ends in a slash without doubling the slash.
  EXPECT_EQ(SearchURL("http://such.example/", "zwei Worte"),
            "http://such.example/list/searches.php?searchType=0&searchStr=zwei+Worte");
  EXPECT_EQ(SongPageURL("such.example", "4711"), "http://such.example/list/song.php?&g=4711");
}

TEST(InternetSearch, PageRowsWithMatchMarksRemoved) {
  // Match marks wrap whole fields or parts of them and a title holds a line break; the parser must
  // strip both.
  const std::string page = "<html>" + Row("<span class='match'>Abba</span>", "17", "Water\nloo") +
                           Row("Queen", "23", "<span class='match'>Bo</span>hemian") + "</html>";
  const auto rows = ParseSearchPage(page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Artist, "Abba");
  EXPECT_EQ(rows[0].Title, "Waterloo");
  EXPECT_EQ(rows[0].Id, "17");
  EXPECT_EQ(rows[1].Artist, "Queen");
  EXPECT_EQ(rows[1].Title, "Bohemian");
  EXPECT_TRUE(ParseSearchPage("<html>nichts</html>").empty());
}

TEST(InternetSearch, HostilePagesAreBounded) {
  // Unterminated markers at every cut.
  const std::string full = Row("A", "1", "T");
  // Every prefix of a valid row, cut at each byte in turn, must parse to at most one row without
  // reading past the end.
  for (std::size_t n = 0; n < full.size(); ++n) EXPECT_LE(ParseSearchPage(full.substr(0, n)).size(), 1u);
  EXPECT_TRUE(ParseSearchPage("/list/artistInfo.php").empty());
  // Too many rows and huge fields.
  std::string many;
  // 12000 rows are more than kSearchMaxRows, so the result is clipped to exactly that many.
  for (int i = 0; i < 12000; ++i) many += Row("A", std::to_string(i), "T");
  EXPECT_EQ(ParseSearchPage(many).size(), kSearchMaxRows);
  // A 5000-byte artist is longer than kSearchMaxField and is cut to it; the title is 3000 copies
  // of one byte followed by "ende".
  const auto big = ParseSearchPage(Row(std::string(5000, 'x'), "1", std::string(3000, "ä"[0]) + "ende"));
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].Artist.size(), kSearchMaxField);
}

TEST(InternetSearch, AgainstALoopbackServer) {
  TLoopbackServer server([](const std::string&, int fd) {
    TLoopbackServer::Send(fd, TLoopbackServer::Response(Row("Mötley Crüe", "9", "Kickstart")));
  });
  TLoopRuntime runtime;
  TScriptedMessages messages;
  std::vector<TINetSearchRow> rows;
  // false turns the debug copy off; the call returns only once the search has rows or has failed.
  ASSERT_TRUE(RunInternetSearch(runtime, messages, server.Base(), "Mötley Crüe", false, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Artist, "Mötley Crüe");
  const auto req = server.Requests();
  ASSERT_EQ(req.size(), 1u);
  // The typed query reaches the server in its UTF-8 percent-encoded form, with spaces as +.
  EXPECT_EQ(req[0].rfind("GET /list/searches.php?searchType=0&searchStr=M%C3%B6tley+Cr%C3%BCe HTTP/1.0\r\n", 0), 0u)
      << req[0];
  EXPECT_NE(req[0].find("User-Agent: Melvox INetSearch"), std::string::npos);
}

TEST(InternetSearch, NoServerAndFailuresAreTold) {
  TLoopRuntime runtime;
  TScriptedMessages messages;
  std::vector<TINetSearchRow> rows;
  // An empty server setting fails before any request is made and reports kSearchNoServer.
  EXPECT_FALSE(RunInternetSearch(runtime, messages, "", "x", false, rows));
  TLoopbackServer server([](const std::string&, int fd) {
    TLoopbackServer::Send(fd, TLoopbackServer::Response("", "", true, "500 Internal Server Error"));
  });
  EXPECT_FALSE(RunInternetSearch(runtime, messages, server.Base(), "x", false, rows));
  const auto errs = messages.Texts(TMessageCallKind::mcErr);
  // Exactly one error per failed search, in the order the searches ran.
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_EQ(errs[0], kSearchNoServer);
  EXPECT_EQ(errs[1], kSearchError);
}

}  // namespace

namespace {

TEST(InternetSearch, DebugCopyGoesToTheTempFolderAndNeverThroughALink) {
  testsupport::TempDir dir;
  // Points the temp folder at the test directory so the debug copy lands where the test can
  // inspect it.
  TScopedEnv tmp("TMPDIR", dir.Path().string());
  TLoopbackServer server([](const std::string&, int fd) { TLoopbackServer::Send(fd, TLoopbackServer::Response("Seite")); });
  TLoopRuntime runtime;
  TScriptedMessages messages;
  std::vector<TINetSearchRow> rows;
  // Someone else's link in the temporary folder: the copy is not written through it.
  const std::string victim = dir.File("fremd.txt");
  testsupport::WriteText(victim, "bleibt");
  // A symlink under the debug file's name points at an unrelated file that must stay untouched.
  ASSERT_EQ(::symlink(victim.c_str(), dir.File("MXDebug.txt").c_str()), 0);
  ASSERT_TRUE(RunInternetSearch(runtime, messages, server.Base(), "x", true, rows));
  const auto kept = testsupport::ReadAll(victim);
  // The search still succeeds while the linked file keeps its content.
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "bleibt");
  // Without the link the page is copied there, readable by its owner only.
  ::unlink(dir.File("MXDebug.txt").c_str());
  ASSERT_TRUE(RunInternetSearch(runtime, messages, server.Base(), "x", true, rows));
  const auto copy = testsupport::ReadAll(dir.File("MXDebug.txt"));
  EXPECT_EQ(std::string(copy.begin(), copy.end()), "Seite");
  struct stat st{};
  ASSERT_EQ(::stat(dir.File("MXDebug.txt").c_str(), &st), 0);
  // Mode 0600: read and write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Without the debug setting nothing is written.
  ::unlink(dir.File("MXDebug.txt").c_str());
  ASSERT_TRUE(RunInternetSearch(runtime, messages, server.Base(), "x", false, rows));
  // With debug off the search still succeeds but leaves no copy.
  EXPECT_FALSE(std::filesystem::exists(dir.File("MXDebug.txt")));
}

}  // namespace
