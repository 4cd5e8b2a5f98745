// TOxPlayerMan and TOxPlayer over the built plug-in: finding and sharing the
// library, file types, forwarding and errors as TOxSException, unloading.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "plugin/plugin_test_support.h"
#include "toolsapi/oxplayerman.h"
#include "support/plugindir.h"

using namespace plugintest;
using namespace std::chrono_literals;

namespace {

using testsupport::BuiltPlugInDir;
using testsupport::TPlugInDir;

// RTLD_NOLOAD returns a handle only if the library is already mapped and never loads it; dlclose
// drops the reference this probe took, so the check itself keeps nothing loaded.
bool Loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

}  // namespace

TEST(OxPlayerMan, FindsSharesAndUnloadsThePlugIn) {
  TPlugInDir env(BuiltPlugInDir());
  // Under another path, dlopen gives this copy its own handle, so c must end up with a module
  // different from the one a and b share.
  const std::string copy = testing::TempDir() + "/oxmpeg-copy.OXP";
  std::filesystem::copy_file(MELVOX_OXMPEG_PATH, copy,
                             std::filesystem::copy_options::overwrite_existing);
  {
    TOxPlayerMan man;
    // Index 1 is expected to be the folder that env points to, with a trailing slash added.
    EXPECT_EQ(man.SearchFolders().at(1), BuiltPlugInDir() + "/");
    TOxPlayer& a = man.AddPlayer();
    TOxPlayer& b = man.AddPlayer();
    TOxPlayer& c = man.AddPlayer();
    a.SetPlugInFile("oxmpeg.OXP");
    b.SetPlugInFile("oxmpeg.OXP");
    c.SetPlugInFile(copy);
    EXPECT_EQ(man.WhoseType("song.mp3"), nullptr);  // nothing loaded yet
    a.Init();
    b.Init();
    c.Init();
    // The equality checks that follow show that a keeps the module it shares with b.
    a.Init();  // once only
    EXPECT_TRUE(a.ModuleAssigned());
    EXPECT_EQ(a.Module(), b.Module());
    EXPECT_NE(a.Module(), c.Module());
    EXPECT_EQ(a.Module()->Name(), "Audio MPEG");
    // The extension is taken after the last dot of the file name and matched without regard to
    // case. The dot in the folder "a.b" does not count. A bare ".mp2" or "mp1" matches too, and a
    // name without an extension matches nothing.
    EXPECT_EQ(man.WhoseType("/music/a.b/Song.MP3"), &a);
    EXPECT_EQ(man.WhoseType(".mp2"), &a);
    EXPECT_EQ(man.WhoseType("mp1"), &a);
    EXPECT_EQ(man.WhoseType("song.wav"), nullptr);
    EXPECT_EQ(man.WhoseType("/music/noext"), nullptr);
    EXPECT_TRUE(Loaded(copy));
  }
  // Leaving the scope destroys the manager, and with it the copy is no longer mapped, so the
  // manager unloads its modules.
  EXPECT_FALSE(Loaded(copy));
  std::filesystem::remove(copy);
}

TEST(OxPlayerMan, MissingAndInvalidPlugInsRaise) {
  testsupport::TempDir dir;
  TPlugInDir env(dir.Path().string());
  // The content is not a shared object, so loading it fails, unlike the missing file, which is not
  // found at all.
  testsupport::WriteText(dir.File("fake.OXP"), "kein ELF");
  TOxPlayerMan man;
  TOxPlayer& p = man.AddPlayer();
  p.SetPlugInFile("missing.OXP");
  try {
    p.Init();
    FAIL() << "keine Ausnahme";
  } catch (const TOxSException& e) {
    EXPECT_NE(std::string(e.what()).find("nicht gefunden"), std::string::npos) << e.what();
  }
  p.SetPlugInFile("fake.OXP");
  EXPECT_THROW(p.Init(), TOxSException);
  EXPECT_FALSE(p.ModuleAssigned());
  // With no module assigned, Open raises and GetPosition answers -1 instead of forwarding.
  EXPECT_THROW(p.Open(), TOxSException);
  EXPECT_EQ(p.GetPosition(), -1);
}

TEST(OxPlayerMan, PlayerForwardsAndReportsErrors) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  TPlugInDir env(BuiltPlugInDir());
  testsupport::TempDir dir;
  TOxPlayerMan man;
  TOxPlayer& p = man.AddPlayer();
  p.SetPlugInFile("oxmpeg.OXP");
  p.SetOutputMode(1);
  p.SetOutputName(dir.File("out.wav"));
  p.SetBufferSize(262144);
  p.Init();
  p.SetInputName(dir.File("missing.mp3"));
  try {
    p.Open();
    FAIL() << "keine Ausnahme";
  } catch (const TOxSException& e) {
    // The plug-in's error code appears in the exception message.
    EXPECT_NE(std::string(e.what()).find("Fehler 5"), std::string::npos) << e.what();
  }
  EXPECT_EQ(p.GetPlayerMode(), 0);
  p.SetInputName(Songs().Mpeg2);
  p.Open();
  p.InitStream();
  EXPECT_EQ(p.GetStreamInfo().SampleRate, 22050);
  EXPECT_NEAR(p.GetSize(), 2000, 100);
  EXPECT_THROW(p.Resume(), TOxSException);
  p.Play();
  // Waits on the raw handle for mode 3; that poll consumes the finished state, so the player next
  // reports mode 1.
  ASSERT_TRUE(WaitForMode(p.Handle(), 3, 60s));
  EXPECT_EQ(p.GetPlayerMode(), 1);
  p.Close();
  EXPECT_EQ(p.GetPlayerMode(), 0);
  // More than 44,000 bytes means decoded audio actually reached the WAV file.
  EXPECT_GT(std::filesystem::file_size(dir.File("out.wav")), 44u * 1000);
}
