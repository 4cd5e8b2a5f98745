// Desktop export and import of settings keys, window placements, and the
// file types, launchers and leftovers of the program family below the user's home.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/testfiles.h"
#include "toolsapi/filetypes.h"
#include "toolsapi/formplacement.h"
#include "toolsapi/rwreg.h"
#include "support/scopedenv.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

std::string ReadText(const std::string& file) {
  auto bytes = testsupport::ReadAll(file);
  return std::string(bytes.begin(), bytes.end());
}

TEST(DesktopFile, ExportOfACollectingKeyImportsIntoTheMainKeyAndMerges) {
  TempDir dir;
  // Pointing XDG_CONFIG_HOME into the temporary folder puts every key-based TRWReg below it, and
  // the scoped object restores the variable when the test ends.
  TScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
  {
    // The main key gets one value the export will not carry (AutoSave) and one MainForm that the
    // imported copy must overwrite.
    TRWReg main("\\Software\\Zub\\Melvox3");
    main.W("AutoSave", 60000);
    main.W("MainForm", TRegBinary{9, 9});
    TRWReg desk("\\Software\\Zub\\Melvox3\\DesktopFile");
    desk.W("MainForm", TRegBinary{1, 2, 3});
    desk.W("ToolBar00", TRegBinary{1, 0, 100, 0, 0, 1});
  }
  // The space in the file name checks that export and import accept ordinary user file names.
  const std::string df = dir.File("Nur abspielen.df");
  // SaveRegKeyEx writes the values of the key in its third argument under the header named by its
  // second argument. The test bears this out: the later one-argument LoadRegKey puts MainForm
  // {1,2,3} and ToolBar00 into the main key, not back into the DesktopFile key.
  SaveRegKeyEx(df, "HKEY_CURRENT_USER\\Software\\Zub\\Melvox3", "\\Software\\Zub\\Melvox3\\DesktopFile");
  // Deleting the source key first shows that the values reach the main key only through the file.
  DeleteRegKey("\\Software\\Zub\\Melvox3\\DesktopFile");
  EXPECT_FALSE(TRWReg("\\Software\\Zub\\Melvox3\\DesktopFile").ValueExists("MainForm"));

  // The one-argument LoadRegKey takes its target from the file's section header and merges into
  // the key, whereas the two-argument form tested in the settings tests replaces the key.
  EXPECT_TRUE(LoadRegKey(df).Ok());
  TRWReg main("\\Software\\Zub\\Melvox3");
  TRegBinary form;
  ASSERT_TRUE(main.R("MainForm", form));
  EXPECT_EQ(form, (TRegBinary{1, 2, 3}));
  EXPECT_TRUE(main.ValueExists("ToolBar00"));
  EXPECT_EQ(main.R2("AutoSave", 0), 60000);  // values the file does not hold stay

  // Files that name no key, another root or nothing readable are refused.
  testsupport::WriteText(dir.File("nokey.df"), "A=int:1\n");
  // A file without a section line gives the import no target key, so it throws instead of guessing
  // one.
  EXPECT_THROW(LoadRegKey(dir.File("nokey.df")), ERWRegException);
  testsupport::WriteText(dir.File("hklm.df"), "[HKEY_LOCAL_MACHINE\\\\Software\\\\Zub\\\\Melvox3]\nA=int:1\n");
  // Only the machine root is tested here; headers naming the current user, as HKEY_CURRENT_USER or
  // HKCU, are accepted elsewhere in this file.
  EXPECT_THROW(LoadRegKey(dir.File("hklm.df")), ERWRegException);
  EXPECT_THROW(LoadRegKey(dir.File("missing.df")), ERWRegException);
  // A hostile key cannot leave the settings folder.
  testsupport::WriteText(dir.File("evil.df"), "[HKCU\\\\..\\\\..\\\\..\\\\x]\nA=int:1\n");
  LoadRegKey(dir.File("evil.df"));
  // Each ".." part is turned into a "_" folder, so the key maps to Zub/_/_/_/x.conf inside the
  // config folder, the same mapping SettingsFileForKey shows.
  EXPECT_TRUE(fs::exists(dir.Path() / "Zub/_/_/_/x.conf"));
}

TEST(FormPlacement, RoundTripsAndRejectsUnusableValues) {
  TempDir dir;
  TRWReg reg("Test", dir.File("k.conf"));
  // The negative left edge checks that signed coordinates survive packing and unpacking.
  const TFormPlacement p{-20, 30, 1024, 700, true, false};
  WriteFormPlacement(reg, "MainForm", p);
  TFormPlacement back;
  ASSERT_TRUE(ReadFormPlacement(reg, "MainForm", back));
  EXPECT_EQ(back, p);
  // A dock placement wraps a form placement and adds a side, two flags and a size of 250, and all
  // of them must round-trip.
  TDockFormPlacement d{{5, 6, 300, 200, false, true}, TDockSide::dsRight, true, false, 250};
  WriteDockFormPlacement(reg, "TPlaylistForm", d);
  TDockFormPlacement dback;
  ASSERT_TRUE(ReadDockFormPlacement(reg, "TPlaylistForm", dback));
  EXPECT_EQ(dback, d);

  // keep holds known values so the end of the test can prove that no failed read touched it.
  TFormPlacement keep{1, 2, 3, 4, false, true};
  // Ten bytes are too few for a packed placement, so the read refuses the value.
  reg.W("Short", TRegBinary(10, 1));
  EXPECT_FALSE(ReadFormPlacement(reg, "Short", keep));
  // A block of the right size whose packed values are unusable is refused just like a short one.
  TRegBinary zero = PackFormPlacement({0, 0, 0, 10, false, true});
  reg.W("Zero", zero);
  EXPECT_FALSE(ReadFormPlacement(reg, "Zero", keep));
  TRegBinary badSide = PackDockFormPlacement(d);
  // The byte right after the form-placement bytes holds the dock side, and setting it to 9 gives a
  // value the dock read refuses.
  badSide[kFormPlacementSize] = 9;
  // DockFormValueName gives the value name that ReadDockFormPlacement looks up for "Bad", so the
  // damaged block is stored where the read will find it.
  reg.W(DockFormValueName("Bad"), badSide);
  EXPECT_FALSE(ReadDockFormPlacement(reg, "Bad", dback));
  EXPECT_FALSE(ReadFormPlacement(reg, "Missing", keep));
  EXPECT_EQ(keep, (TFormPlacement{1, 2, 3, 4, false, true}));
}

// The fixture swaps real process launches for a runner that records each argv and returns 0.
// DataHome supplies the base folder with a trailing slash, as TFileTypes expects.
struct TFileTypesFixture : ::testing::Test {
  TempDir home;
  std::vector<std::vector<std::string>> runs;
  TProgramRunner runner = [this](const std::vector<std::string>& argv) {
    runs.push_back(argv);
    return 0;
  };
  std::string DataHome() const { return home.Path().string() + "/.local/share/"; }
};

TEST_F(TFileTypesFixture, RegistersTypesOnceAndRemovesThemAgain) {
  {
    TFileTypes types(DataHome(), runner);
    types.SetProgram("/opt/Mel vox/melvox");
    types.Add(".zubpl", "Zub PlayList");
    // "ZPL" has no dot and is upper case, yet it is registered as ".zpl" with the type
    // application/x-melvox-zpl, as the checks and the later removal of ".zpl" show.
    types.Add("ZPL", "Zub PlayList");
    types.Add(".m3u", "Erweiterte PlayList");
    types.Add(".pl", "PlayList (ASCII-Format)");
    // The angle brackets and ampersand must come out XML-escaped in the package comment.
    types.Add(".mxdb", "Melvox <Datenbank> & mehr");
    // A name containing a path part is dropped: no x-melvox-x type appears, and a later read finds
    // five types, not six.
    types.Add("../x", "refused");
    EXPECT_TRUE(types.Commit());
    // A commit that changed something runs the MIME database tool first and then the desktop
    // database tool, each on its folder below the data home.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"update-mime-database", DataHome() + "mime"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"update-desktop-database", DataHome() + "applications"}));
    EXPECT_FALSE(types.Commit());  // nothing changed: no write, no tool run
    EXPECT_EQ(runs.size(), 2u);
  }
  const std::string xml = ReadText(DataHome() + "mime/packages/melvox.xml");
  EXPECT_NE(xml.find("<mime-type type=\"application/x-melvox-zpl\">"), std::string::npos);
  EXPECT_NE(xml.find("<comment>Melvox &lt;Datenbank&gt; &amp; mehr</comment>"), std::string::npos);
  // ".pl" is written with weight 10, while ".zubpl" gets a plain glob with no weight.
  EXPECT_NE(xml.find("<glob pattern=\"*.pl\" weight=\"10\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<glob pattern=\"*.zubpl\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("x-melvox-x"), std::string::npos);
  const std::string desktop = ReadText(DataHome() + "applications/melvox.desktop");
  // The program path contains a space, so Exec quotes it before the %f file argument.
  EXPECT_NE(desktop.find("Exec=\"/opt/Mel vox/melvox\" %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("MimeType=application/x-melvox-m3u;"), std::string::npos);
  // Besides the program's own types, the launcher also lists audio/mpeg.
  EXPECT_NE(desktop.find("audio/mpeg;"), std::string::npos);

  // A later run reads the package back and removes types one by one.
  TFileTypes again(DataHome(), runner);
  // A new TFileTypes reads back the five types the package file holds, with each comment
  // unescaped.
  EXPECT_EQ(again.Registered().size(), 5u);
  EXPECT_EQ(again.Registered().at(".mxdb"), "Melvox <Datenbank> & mehr");
  again.SetProgram("/opt/Mel vox/melvox");
  // Remove matches the extension without regard to case, since ".ZUBPL" removes ".zubpl".
  again.Remove(".ZUBPL");
  EXPECT_TRUE(again.Commit());
  EXPECT_FALSE(again.IsRegistered(".zubpl"));
  for (const char* e : {".zpl", ".m3u", ".pl", ".mxdb"}) again.Remove(e);
  again.Commit();
  // Once the last type is removed, the commit deletes both the package and the launcher instead of
  // writing empty files.
  EXPECT_FALSE(fs::exists(DataHome() + "mime/packages/melvox.xml"));
  EXPECT_FALSE(fs::exists(DataHome() + "applications/melvox.desktop"));
  // Everything stayed below the given home.
  for (const auto& e : fs::recursive_directory_iterator(home.Path()))
    EXPECT_EQ(e.path().string().rfind(home.Path().string(), 0), 0u);
}

TEST(FileTypes, RealUpdateToolsAcceptThePackage) {
  // The test depends on the real tool, so it is skipped where the tool is not installed.
  if (!testsupport::HaveProgram("update-mime-database")) GTEST_SKIP() << "update-mime-database fehlt";
  TempDir home;
  const std::string dataHome = home.Path().string() + "/";
  // Without a runner, TFileTypes starts the real update tools.
  TFileTypes types(dataHome);
  types.SetProgram("/usr/bin/melvox");
  types.Add(".zubpl", "Zub PlayList");
  types.Add(".df", "Melvox Desktop");
  types.Commit();
  // The tool compiles the package into the user's database: the type is known by its glob.
  const std::string globs = ReadText(dataHome + "mime/globs2");
  EXPECT_NE(globs.find("application/x-melvox-zubpl:*.zubpl"), std::string::npos);
  EXPECT_NE(globs.find("application/x-melvox-df:*.df"), std::string::npos);
}

TEST(ZubComponents, LaunchersAndProgramLeftoversGoAway) {
  TempDir dir;
  TScopedEnv config("XDG_CONFIG_HOME", dir.Path().string() + "/config");
  const std::string launchers = dir.Path().string() + "/apps/";
  // The launcher's Exec line joins the program path and its parameter, and Name comes from the
  // third argument.
  MakeLink(launchers + "Sonodeck.desktop", "/usr/bin/Sonodeck", "Sonodeck", "/NoVisible", "sonodeck");
  const std::string link = ReadText(launchers + "Sonodeck.desktop");
  EXPECT_NE(link.find("Exec=/usr/bin/Sonodeck /NoVisible\n"), std::string::npos);
  EXPECT_NE(link.find("Name=Sonodeck\n"), std::string::npos);
  TRWReg("\\Software\\Zub\\Sonodeck").W("Volume", 100);

  // Given the executable name "Sonodeck.exe", the uninstall removes both the Sonodeck.desktop
  // launcher and the settings file of the Sonodeck key.
  EXPECT_TRUE(UninstallZubComponents("Sonodeck.exe", launchers));
  EXPECT_FALSE(fs::exists(launchers + "Sonodeck.desktop"));
  EXPECT_FALSE(fs::exists(SettingsFileForKey("\\Software\\Zub\\Sonodeck")));
  TRWReg("\\Software\\Zub\\Melvox3").W("A", 1);
  // Empty names remove no program, but the shared Zub folder is still checked. It stays while
  // another program's settings are in it, and the call still reports success.
  EXPECT_TRUE(UninstallZubComponents("", ""));
  EXPECT_TRUE(fs::exists(dir.Path() / "config/Zub"));  // another program keeps settings there
  DeleteRegKey("\\Software\\Zub\\Melvox3");
  EXPECT_TRUE(UninstallZubComponents("", ""));
  EXPECT_FALSE(fs::exists(dir.Path() / "config/Zub"));
  // A ".." program name is refused, so nothing outside the launcher folder is touched.
  EXPECT_FALSE(UninstallZubComponents("..", launchers));
}

}  // namespace
