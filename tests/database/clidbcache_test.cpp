// melvox-cli db: song cache, CD names and the similar-artists search end to end.

#include <gtest/gtest.h>

#include "core/database/songkeys.h"
#include "dbtestutil.h"

using namespace dbtest;
using testsupport::Run;
using testsupport::ShellQuote;

namespace {

// Two songs are keyed with MakeCDKey under the same number and one under a plain path, so cd-names
// sees one CD holding two songs. Cli points the config folder and TMPDIR into the test folder,
// which is where the similar-artists result file is expected.
struct TCliCacheFixture : TDbFixture {
  std::string file = dir.File("cli.mxdb");
  TCliCacheFixture() {
    AddLoaded(Song(MakeCDKey(0x11111111, "/a.mp3"), "Queen", "Innuendo", 8));
    AddLoaded(Song(MakeCDKey(0x11111111, "/b.mp3"), "Queens", "One Vision", 8));
    AddLoaded(Song("/m/c.mp3", "ABBA", "Waterloo", 3));
    db->RecreateOverViewList();
    EXPECT_TRUE(db->SaveToFile(file));
  }
  int Cli(const std::string& args, std::string& out) {
    return Run("XDG_CONFIG_HOME=" + ShellQuote(dir.File("config")) + " TMPDIR=" + ShellQuote(dir.File("")) + " " +
                   std::string(MELVOX_CLI_PATH) + " db --db " + ShellQuote(file) + " " + args + " 2>&1",
               &out);
  }
};

}  // namespace

TEST(CliDbCache, CDNamesListedAndRenamed) {
  TCliCacheFixture f;
  std::string out;
  ASSERT_EQ(f.Cli("cd-names", out), 0) << out;
  // Columns are the CD number, its song count and its name. A CD without a name shows its number
  // as the name.
  EXPECT_EQ(out, "11111111\t2\t11111111\n");
  ASSERT_EQ(f.Cli("cd-names 11111111=Urlaub", out), 0) << out;
  ASSERT_EQ(f.Cli("cd-names", out), 0) << out;
  EXPECT_EQ(out, "11111111\t2\tUrlaub\n");
  // A number with no songs exits 1; an argument without "=" is a usage error, exit 2.
  EXPECT_EQ(f.Cli("cd-names 99999999=Nichts", out), 1);
  EXPECT_EQ(f.Cli("cd-names Urlaub", out), 2);
}

TEST(CliDbCache, SimilarArtistsPrintsTheFileAndCacheChecksKeys) {
  TCliCacheFixture f;
  std::string out;
  ASSERT_EQ(f.Cli("similar-artists", out), 0) << out;
  const std::string path = f.dir.File("ArtistsSearch - Results.txt");
  // The command prints only the path of the result file it wrote.
  EXPECT_EQ(out, path + "\n");
  const auto bytes = testsupport::ReadAll(path);
  // Only the artist pair Queen/Queens is reported, with score 83.3.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "83.3 - Queen - Queens\n");
  EXPECT_EQ(f.Cli("cache add /nicht/da.mp3", out), 1);
  EXPECT_NE(out.find("Kann den Eintrag /nicht/da.mp3 nicht (mehr) finden."), std::string::npos);
  // put --all is refused as a usage error.
  EXPECT_EQ(f.Cli("cache put --all", out), 2);
  // No local song is cached; the CD songs' medium is not there (nobody answers).
  ASSERT_EQ(f.Cli("--no cache remove --all", out), 0) << out;
  EXPECT_EQ(out, "0 Zwischenspeicherung(en) entfernt.\n");
}
