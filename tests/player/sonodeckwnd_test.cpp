// The player program's window: the hiding argument, the caption under which a
// manager finds it, its size limits and its stored placement, and the spectrum
// block it is asked to fill.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <optional>
#include <cstdlib>
#include <filesystem>

#include "core/playback/fmodplaysound.h"
#include "core/playback/playerendpoint.h"
#include "core/playback/playerprotocol.h"
#include "core/playback/playsound.h"
#include "core/spectrum/dspcollect.h"
#include "platform/fmod/fmod.h"
#include "platform/qt/qtruntime.h"
#include "platform/winmsg/winmsg.h"
#include "player/sonodeckwnd.h"
#include "support/testfiles.h"
#include "support/wavfiles.h"
#include "testing/scriptedmessages.h"
#include "toolsapi/sharedmemory.h"
#include "visual/visplaysound.h"
#include "support/scopedenv.h"

namespace {

// Same environment as the process tests, but the window runs in this process on a Qt runtime.
class SonodeckWnd : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
    runtimeDir_.emplace("XDG_RUNTIME_DIR", dir_.Path().string());
    configHome_.emplace("XDG_CONFIG_HOME", dir_.File("config"));
  }
  testsupport::TempDir dir_;
  std::optional<TScopedEnv> runtimeDir_, configHome_;
  TQtRuntime runtime_;
  TScriptedMessages messages_;
};

// "/novisible" in any case hides the window only as the first or second argument; as the third, or
// without the slash, the window stays visible.
TEST(SonodeckArguments, NoVisibleInEitherOfTheFirstTwoArgumentsInAnyCase) {
  EXPECT_TRUE(SonodeckVisible({"Sonodeck"}));
  EXPECT_FALSE(SonodeckVisible({"Sonodeck", "/NoVisible"}));
  EXPECT_FALSE(SonodeckVisible({"Sonodeck", "x", "/NOVISIBLE"}));
  EXPECT_TRUE(SonodeckVisible({"Sonodeck", "a", "b", "/novisible"}));
  EXPECT_TRUE(SonodeckVisible({"Sonodeck", "novisible"}));
}

TEST_F(SonodeckWnd, FoundByManagersOnlyAfterItsFirstTick) {
  TSonodeckWnd window(runtime_, messages_, false);
  // Until its first tick the window carries the initialising caption, so a search for the final
  // caption finds nothing while one for the init caption does.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Sonodeck - Initialisiere..."));
  EXPECT_EQ(FindWindow(kPlayerWndClass, std::string(kPlayerWndCaption)), 0);
  EXPECT_NE(FindWindow(kPlayerWndClass, std::string(kPlayerInitCaption)), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == QStringLiteral("Sonodeck"); }));
  // After the tick, the handle found under the final caption is the window's own endpoint.
  EXPECT_EQ(FindWindow(kPlayerWndClass, std::string(kPlayerWndCaption)), window.Endpoint().Handle());
  // Hidden: never shown, and the panel is not bound to the player.
  window.FormShow();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.VisPlaySound1()->PlaySound(), nullptr);
  // A hidden window is not kept on top.
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(SonodeckWnd, VisibleWindowStaysOnTopKeepsItsHeightAndItsPlacement) {
  {
    TSonodeckWnd window(runtime_, messages_, true);
    window.FormShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.VisPlaySound1()->PlaySound(), &window.PlaySound1());
    EXPECT_EQ(window.height(), kSonodeckHeight);
    EXPECT_EQ(window.minimumWidth(), kSonodeckMinWidth);
    // Asking for 50×400 gives the minimum width and the fixed height.
    window.resize(50, 400);
    EXPECT_EQ(window.width(), kSonodeckMinWidth);
    EXPECT_EQ(window.height(), kSonodeckHeight);
    // This placement is stored on close; the next window, under the same config home, opens 300
    // wide.
    window.setGeometry(40, 60, 300, kSonodeckHeight);
    window.close();
  }
  TSonodeckWnd again(runtime_, messages_, true);
  again.FormShow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.width(), 300);
  again.close();
}

TEST_F(SonodeckWnd, SpectrumCommandMapsTheManagersBlockAndRefusesAnyOtherWithAMessage) {
  TSonodeckWnd window(runtime_, messages_, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == QStringLiteral("Sonodeck"); }));
  const THWnd player = window.Endpoint().Handle();
  // Posts pmSpectrum with an id and waits up to 200 × 5 ms for a new message call; an accepted
  // request adds none, so it just waits the time out.
  const auto request = [&](std::int64_t id) {
    const std::size_t before = messages_.Calls().size();
    ASSERT_TRUE(PostMessage(player, WM_USER, pmSpectrum, id));
    // Posted: handled once the event loop gets to it (a refusal adds a message).
    QTest::qWait(0);
    for (int i = 0; i < 200 && messages_.Calls().size() == before; ++i) QTest::qWait(5);
  };
  // The last error text, or an empty string when there is none.
  const auto lastError = [&] {
    const auto texts = messages_.Texts(TMessageCallKind::mcErr);
    return texts.empty() ? std::string() : texts.back();
  };

  std::unique_ptr<TSharedMemory> block = CreateUniqueSharedMemory(kDSPSharedName, kDSPSharedSize);
  // XOR with 4 flips one bit, so the id differs from the block's and opening it fails.
  request(block->Id() ^ 4);
  EXPECT_NE(lastError().find("kann nicht geöffnet werden"), std::string::npos) << lastError();
  EXPECT_FALSE(window.Spectrum().Collecting());

  std::unique_ptr<TSharedMemory> small = CreateUniqueSharedMemory(kDSPSharedName, 4096);
  request(small->Id());
  // The refusal names the size found (4096) and the one required (67594).
  EXPECT_NE(lastError().find("hat die Größe 4096 statt 67594 Bytes"), std::string::npos) << lastError();
  EXPECT_FALSE(window.Spectrum().Collecting());

  // Errors counted before the valid request, to show that it adds none.
  const std::size_t errors = messages_.Texts(TMessageCallKind::mcErr).size();
  ASSERT_TRUE(PostMessage(player, WM_USER, pmSpectrum, block->Id()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Spectrum().Collecting(); }));
  EXPECT_EQ(messages_.Texts(TMessageCallKind::mcErr).size(), errors);

  // Asked while the sound library does not run (or runs without the FFT unit,
  // as earlier tests of this process may leave it): the song's start switches the unit on.
  if (FMODInitialized()) FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), 0);
  const std::string song = dir_.File("ton.wav");
  testsupport::WriteToneWav(song, 44100, 2, 2.0);
  window.PlaySound1().SetFileName(song);
  window.PlaySound1().Play();
  // Playing the song brought the sound library up.
  ASSERT_TRUE(FMODInitialized());
  EXPECT_TRUE(QTest::qWaitFor([&] { return FSOUND_DSP_GetActive(FSOUND_DSP_GetFFTUnit()) == 1; }));
  // An id of -1 stops collecting and switches the FFT unit off again.
  ASSERT_TRUE(PostMessage(player, WM_USER, pmSpectrum, -1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Spectrum().Collecting(); }));
  EXPECT_EQ(FSOUND_DSP_GetActive(FSOUND_DSP_GetFFTUnit()), 0);
  window.PlaySound1().Close();
}

}  // namespace
