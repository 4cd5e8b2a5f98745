// The manager plays through the player program, as its player is set up to:
// a song from the command line starts a hidden Sonodeck, its events reach the
// manager's player panel and playlist, and closing the manager ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

#include "core/playback/externplayer.h"
#include "core/playback/playerprotocol.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "manager/mainwnd.h"
#include "quietseams.h"
#include "platform/qt/qtruntime.h"
#include "platform/winmsg/winmsg.h"
#include "support/testfiles.h"
#include "support/scopedenv.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"
#include "support/waitfor.h"

namespace {

using namespace std::chrono_literals;

bool PumpUntil(const std::function<bool()>& done) {
  return testsupport::WaitFor(done, testsupport::kWaitLimit, 2ms, [] { QApplication::processEvents(); });
}

TEST(ManagerPlayExtern, CommandLineSongPlaysInAHiddenSonodeckThatEndsWithTheManager) {
  testsupport::TempDir dir;
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
  TScopedEnv runtimeDir{"XDG_RUNTIME_DIR", dir.Path().string()};
  TScopedEnv config{"XDG_CONFIG_HOME", dir.Path().string() + "/config"};
  TScopedEnv data{"XDG_DATA_HOME", dir.Path().string() + "/share"};
  TScopedEnv home{"HOME", dir.Path().string()};
  TScopedEnv player{kPlayerProgramVariable, MELVOX_SONODECK_PATH};
  const std::string song = dir.File("Artist - Song.wav");
  testsupport::WriteToneWav(song, 44100, 2, 1.0);

  TQtRuntime runtime;
  TScriptedMessages messages;
  TManagerSeams seams = QuietSeams(dir.Path().string());
  int pid = 0;
  {
    auto w = std::make_unique<TMelvoxMainWnd>(runtime, messages, seams, std::vector<std::string>{song});
    w->show();
    // A loaded machine (or a sanitizer build) may need longer to bring the player up.
    w->PlaySound1().ExternPlayer().SetStartWait(600, 100);
    w->Timer1Timer();
    TPlaySound& ps = w->PlaySound1();
    ASSERT_TRUE(ps.PlayExtern()) << "the manager fell back to playing itself";
    pid = ps.ExternPlayer().StartedPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ps.Backend(), nullptr);
    int started = 0, ended = 0;
    ps.OnPlayingStarted.Add([&](TComponent*) { ++started; });
    ps.OnReachedEndOfSong.Add([&](TComponent*) { ++ended; });
    // The song plays to its end in the player; the manager hears of it.
    ASSERT_TRUE(PumpUntil([&] { return ended == 1; }));
    EXPECT_EQ(ps.ExternPlayer().StartedPid(), pid);
    w->close();
  }
  ASSERT_TRUE(PumpUntil([&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid == pid;
  }));
}

}  // namespace
