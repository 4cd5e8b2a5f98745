// The player program's window: the hiding argument, the caption under which a
// manager finds it, its size limits and its stored placement.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <optional>
#include <cstdlib>
#include <filesystem>

#include "core/playback/playerendpoint.h"
#include "core/playback/playerprotocol.h"
#include "platform/qt/qtruntime.h"
#include "platform/winmsg/winmsg.h"
#include "player/sonodeckwnd.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "visual/visplaysound.h"
#include "support/scopedenv.h"

namespace {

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

TEST(SonodeckArguments, NoVisibleInEitherOfTheFirstTwoArgumentsInAnyCase) {
  EXPECT_TRUE(SonodeckVisible({"Sonodeck"}));
  EXPECT_FALSE(SonodeckVisible({"Sonodeck", "/NoVisible"}));
  EXPECT_FALSE(SonodeckVisible({"Sonodeck", "x", "/NOVISIBLE"}));
  EXPECT_TRUE(SonodeckVisible({"Sonodeck", "a", "b", "/novisible"}));
  EXPECT_TRUE(SonodeckVisible({"Sonodeck", "novisible"}));
}

TEST_F(SonodeckWnd, FoundByManagersOnlyAfterItsFirstTick) {
  TSonodeckWnd window(runtime_, messages_, false);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Sonodeck - Initialisiere..."));
  EXPECT_EQ(FindWindow(kPlayerWndClass, std::string(kPlayerWndCaption)), 0);
  EXPECT_NE(FindWindow(kPlayerWndClass, std::string(kPlayerInitCaption)), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == QStringLiteral("Sonodeck"); }));
  EXPECT_EQ(FindWindow(kPlayerWndClass, std::string(kPlayerWndCaption)), window.Endpoint().Handle());
  // Hidden: never shown, and the panel is not bound to the player.
  window.FormShow();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.VisPlaySound1()->PlaySound(), nullptr);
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
    window.resize(50, 400);
    EXPECT_EQ(window.width(), kSonodeckMinWidth);
    EXPECT_EQ(window.height(), kSonodeckHeight);
    window.setGeometry(40, 60, 300, kSonodeckHeight);
    window.close();
  }
  TSonodeckWnd again(runtime_, messages_, true);
  again.FormShow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(again.width(), 300);
  again.close();
}

}  // namespace
