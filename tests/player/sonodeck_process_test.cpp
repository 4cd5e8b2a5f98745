// The manager's player and a real Sonodeck process: started hidden, driven by
// the commands, its events arriving in order, the end of a song moving the
// playlist on, WM_CLOSE ending it, a visible player adopted, a killed player
// noticed.

#include <gtest/gtest.h>

#include <optional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/playback/externplayer.h"
#include "core/playback/playerprotocol.h"
#include "core/playback/playsound.h"
#include "platform/childprocess.h"
#include "platform/testruntime.h"
#include "platform/winmsg/winmsg.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"
#include "support/wavfiles.h"
#include "support/scopedenv.h"
#include "support/waitfor.h"

namespace {

using namespace std::chrono_literals;

// What the manager's side was told, in arrival order.
struct TEventLog {
  // Each callback of the recording classes below appends one string, so repeats are kept and Count
  // can tell a first "end" from a second.
  std::vector<std::string> events;
  // OnPlaying fires over and over during playback, so it is only counted here and stays out of the
  // event list.
  int playing = 0;
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
  // `wanted` appears in this order (other events may stand between).
  bool InOrder(const std::vector<std::string>& wanted) const {
    // Each search starts just past the previous match, so a name wanted twice needs two
    // occurrences; e.g. {"started","end","next","started"} against [started, end, next, started,
    // end, next] matches positions 0 to 3. An empty `wanted` is true.
    auto it = events.begin();
    for (const std::string& w : wanted) {
      it = std::find(it, events.end(), w);
      if (it == events.end()) return false;
      ++it;
    }
    return true;
  }
};

class TRecordingVis final : public TVisPlaySoundLink {
public:
  explicit TRecordingVis(TEventLog& log) : log_(log) {}
  TCrossover Crossover() const override { return TCrossover::coNone; }
  void SetCrossover(TCrossover) override {}
  void ShowNoFile() override { log_.events.push_back("nofile"); }
  void ShowTitle(const std::string& f) override { log_.events.push_back("title " + f); }
  // Each report overwrites the last one, so the test reads the length the player most recently
  // sent.
  void ShowPosition(std::uint32_t pos, std::uint32_t len) override {
    lastPos = pos;
    lastLen = len;
  }
  void Refresh() override { log_.events.push_back("refresh"); }
  void PlaySoundGone() override {}
  std::uint32_t lastPos = 0, lastLen = 0;

private:
  TEventLog& log_;
};

// Playlist that plays a plain queue: Next logs "next", pops the front entry and plays it through
// the TPlaySound given by SetPlaySoundRef.
class TQueuePlayList final : public TComponent, public TPlayListLink {
public:
  explicit TQueuePlayList(TEventLog& log) : TComponent(nullptr), log_(log) {}
  TComponent& PeerComponent() override { return *this; }
  void SetPlaySoundRef(TPlaySound* ps) override { playSound_ = ps; }
  std::string CurrentEntry() const override { return current; }
  void Next() override {
    log_.events.push_back("next");
    // "next" is logged before this check, so a Next on an empty queue still appears in the log but
    // starts nothing.
    if (queue.empty() || playSound_ == nullptr) return;
    current = queue.front();
    queue.erase(queue.begin());
    playSound_->SetFileName(current);
    playSound_->Play();
  }
  void NextCrossover() override { log_.events.push_back("nextcrossover"); }
  bool PlayNext(bool, bool, bool, bool) override { return false; }
  bool PlayPrevious(bool, bool, bool, bool) override { return false; }
  void RefreshVisual() override {}
  std::string current;
  std::vector<std::string> queue;

private:
  TEventLog& log_;
  TPlaySound* playSound_ = nullptr;
};

class SonodeckProcess : public ::testing::Test {
protected:
  void SetUp() override {
    // The directory becomes XDG_RUNTIME_DIR below, which the XDG base-directory spec requires to
    // be accessible to its owner only.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
    runtimeDir_.emplace("XDG_RUNTIME_DIR", dir_.Path().string());
    configHome_.emplace("XDG_CONFIG_HOME", dir_.File("config"));
    // Points the manager at the player program to start; the last test replaces it with a file
    // that does not exist.
    playerProgram_.emplace(kPlayerProgramVariable, MELVOX_SONODECK_PATH);
    // The offscreen Qt platform lets the player's windows exist without a display.
    platform_.emplace("QT_QPA_PLATFORM", "offscreen");
    songA_ = dir_.File("a.wav");
    songB_ = dir_.File("b.wav");
    // 44100 Hz stereo tones of 3.0 s and 1.0 s, so the lengths expected below are about 3000 and
    // 1000 ms.
    testsupport::WriteToneWav(songA_, 44100, 2, 3.0);
    testsupport::WriteToneWav(songB_, 44100, 2, 1.0);
  }
  void TearDown() override {
    // The manager's player goes first, while its process may still be running; then every pid
    // still listed is killed and reaped. Tests that reap a process themselves clear the list.
    ps_.reset();
    for (int pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  TPlaySound& MakePlayer() {
    ps_ = std::make_unique<TPlaySound>(nullptr, rt_, messages_);
    ps_->SetVisPlaySound(&vis_);
    // A loaded machine may need longer than usual to bring the player up.
    ps_->ExternPlayer().SetStartWait(600, 100);
    ps_->SetPlayExtern(true);
    ps_->OnPlayingStarted.Add([this](TComponent*) { log_.events.push_back("started"); });
    ps_->OnPlayingStopped.Add([this](TComponent*) { log_.events.push_back("stopped"); });
    ps_->OnPlayingPaused.Add([this](TComponent*) { log_.events.push_back("paused"); });
    ps_->OnPlayingResumed.Add([this](TComponent*) { log_.events.push_back("resumed"); });
    ps_->OnReachedEndOfSong.Add([this](TComponent*) { log_.events.push_back("end"); });
    ps_->OnPlaying.Add([this](TComponent*, std::uint32_t) { ++log_.playing; });
    return *ps_;
  }

  // Handles what arrives until `done`; the limit only keeps a broken build from hanging.
  bool Pump(const std::function<bool()>& done) {
    // Runs ProcessMessages every 2 ms so that the player's posted events reach the callbacks; it
    // returns false once kWaitLimit passes, which the ASSERTs turn into a failure.
    return testsupport::WaitFor(done, testsupport::kWaitLimit, 2ms, [this] { rt_.ProcessMessages(); });
  }

  // True once the process has ended (it is not reaped here).
  static bool Ended(int pid) {
    // WNOWAIT leaves the child unreaped so that waitpid can still collect its status later; with
    // WNOHANG waitid returns 0 with si_pid left at 0 while the child runs, hence the si_pid check.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
  bool PumpUntilEnded(int pid) {
    return Pump([&] { return Ended(pid); });
  }

  testsupport::TempDir dir_;
  std::optional<TScopedEnv> runtimeDir_, configHome_, playerProgram_, platform_;
  TTestRuntime rt_;
  TScriptedMessages messages_;
  TEventLog log_;
  TRecordingVis vis_{log_};
  std::unique_ptr<TPlaySound> ps_;
  std::vector<int> pids_;
  std::string songA_, songB_;
};

TEST_F(SonodeckProcess, HiddenPlayerIsStartedAndDrivenThroughTheCommands) {
  TPlaySound& ps = MakePlayer();
  ps.SetFileName(songA_);
  ASSERT_TRUE(ps.PlayExtern()) << "fell back to playing internally";
  TExternPlayer& ext = ps.ExternPlayer();
  // A positive pid means the manager started the process itself; it is listed so that TearDown
  // kills it.
  const int pid = ext.StartedPid();
  ASSERT_GT(pid, 0);
  pids_.push_back(pid);
  EXPECT_EQ(WindowProcessId(ext.PlayerWnd()), pid);
  EXPECT_EQ(FindWindow(kFeedbackWndClass), ext.FeedbackWnd());
  // The length is known before Play: the 3.0 s tone gives 3000 ms, within 50.
  EXPECT_NEAR(ps.GetLength(), 3000u, 50u);
  EXPECT_EQ(ps.GetPosition(), 0u);

  ps.Play();
  EXPECT_EQ(ps.GetStatus(), TPSStatus::psPlaying);
  // Waits until at least 300 ms have played and a length has been reported.
  ASSERT_TRUE(Pump([&] { return log_.Has("refresh") && ps.GetPosition() >= 300 && vis_.lastLen > 0; }));
  // Started, then the file name, then the refresh: in the order the player sent them.
  EXPECT_TRUE(log_.InOrder({"started", "title " + songA_, "refresh"}));
  EXPECT_NEAR(vis_.lastLen, 3000u, 50u);
  ASSERT_TRUE(Pump([&] { return log_.playing > 0; }));

  ps.Pause();
  EXPECT_EQ(ps.GetStatus(), TPSStatus::psPaused);
  // Seeking while paused: the position must come back within 30 ms of 1500.
  ps.SetPosition(1500);
  EXPECT_NEAR(ps.GetPosition(), 1500u, 30u);
  // A second Pause toggles back to playing.
  ps.Pause();
  EXPECT_EQ(ps.GetStatus(), TPSStatus::psPlaying);
  ASSERT_TRUE(Pump([&] { return log_.Has("resumed"); }));
  EXPECT_TRUE(log_.InOrder({"started", "paused", "resumed"}));

  ps.Stop(false);
  EXPECT_EQ(ps.GetStatus(), TPSStatus::psStopped);
  ASSERT_TRUE(Pump([&] { return log_.Has("stopped"); }));
  // Close frees the player's engines: nothing is open there any more.
  ps.Close();
  EXPECT_EQ(ps.GetStatus(), TPSStatus::psClosed);
  EXPECT_EQ(ps.GetLength(), 0u);
  // The whole run showed the user no message.
  EXPECT_TRUE(messages_.Calls().empty());
}

TEST_F(SonodeckProcess, EndOfSongMovesThePlaylistOnAndClosingEndsThePlayer) {
  TPlaySound& ps = MakePlayer();
  TQueuePlayList list(log_);
  ps.SetPlayList(&list);
  // current and queue both hold songB_: the first end's Next pops it and plays it again, and the
  // second end's Next finds the queue empty, giving two "end" and two "next".
  list.current = songB_;
  list.queue = {songB_};
  ps.SetFileName(songB_);
  ASSERT_TRUE(ps.PlayExtern());
  const int pid = ps.ExternPlayer().StartedPid();
  pids_.push_back(pid);
  ps.Play();
  // The first song ends in the player; the manager's playlist starts the next
  // one there, and that one ends too.
  ASSERT_TRUE(Pump([&] { return log_.Count("end") == 2; }));
  EXPECT_TRUE(log_.InOrder({"started", "end", "next", "started", "end", "next"}));
  EXPECT_EQ(ps.ExternPlayer().StartedPid(), pid) << "the same player plays on";

  ps.SetPlayList(nullptr);
  ps_.reset();  // posts WM_CLOSE
  ASSERT_TRUE(PumpUntilEnded(pid));
  int status = 0;
  // Reaps the process here for its status; clearing pids_ keeps TearDown from killing or waiting
  // on it again.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  pids_.clear();
  // Exit code 0 means the player ended on WM_CLOSE, not by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FindWindow(kPlayerWndClass), 0);
}

TEST_F(SonodeckProcess, VisiblePlayerStartedFirstIsAdopted) {
  TChildProcess user;
  // Started with no arguments, as a user would start it, so no hiding argument is passed.
  ASSERT_TRUE(user.Start(MELVOX_SONODECK_PATH, {}));
  pids_.push_back(user.Pid());
  THWnd found = 0;
  // Waits for the final caption, so the player is found only once it is ready for managers.
  ASSERT_TRUE(Pump([&] { return (found = FindWindow(kPlayerWndClass, std::string(kPlayerWndCaption))) != 0; }));

  TPlaySound& ps = MakePlayer();
  ps.SetFileName(songA_);
  ASSERT_TRUE(ps.PlayExtern());
  EXPECT_EQ(ps.ExternPlayer().PlayerWnd(), found);
  // -1: the manager adopted the running window and started no process.
  EXPECT_EQ(ps.ExternPlayer().StartedPid(), -1) << "no second player is started";
  ps.Play();
  ASSERT_TRUE(Pump([&] { return log_.Has("started") && ps.GetPosition() > 0; }));

  ps_.reset();
  // Destroying the manager's player ends the adopted process too.
  ASSERT_TRUE(PumpUntilEnded(user.Pid()));
}

TEST_F(SonodeckProcess, PlayerKilledMidSongIsNoticedReportedAndReplaced) {
  TPlaySound& ps = MakePlayer();
  ps.SetFileName(songA_);
  ASSERT_TRUE(ps.PlayExtern());
  const int pid = ps.ExternPlayer().StartedPid();
  pids_.push_back(pid);
  ps.Play();
  ASSERT_TRUE(Pump([&] { return ps.GetPosition() > 0; }));

  ::kill(pid, SIGKILL);
  ASSERT_TRUE(PumpUntilEnded(pid));
  // Within a second of the test clock the manager's watch has seen it.
  for (std::uint32_t t = 0; t < 1000 && !log_.Has("stopped"); t += kPlayerWatchMs) {
    rt_.Advance(kPlayerWatchMs);
    rt_.ProcessMessages();
  }
  EXPECT_TRUE(log_.Has("stopped"));
  // Exactly one error message, with the player-gone text.
  EXPECT_EQ(messages_.Texts(TMessageCallKind::mcErr), std::vector<std::string>{kPlayerGoneText});
  // Nothing hangs: queries answer 0 at once.
  EXPECT_EQ(ps.GetStatus(), TPSStatus::psClosed);
  EXPECT_EQ(ps.GetPosition(), 0u);
  // Play on the lost player must simply return; nothing else is checked.
  ps.Play();

  // The next Open starts a new player.
  ps.SetFileName(songB_);
  ASSERT_TRUE(ps.PlayExtern());
  const int second = ps.ExternPlayer().StartedPid();
  pids_.push_back(second);
  EXPECT_GT(second, 0);
  EXPECT_NE(second, pid);
  // songB_ is the 1.0 s tone, so about 1000 ms.
  EXPECT_NEAR(ps.GetLength(), 1000u, 50u);
}

TEST_F(SonodeckProcess, PlayerThatCannotBeStartedLeavesThePlayingHere) {
  playerProgram_.emplace(kPlayerProgramVariable, dir_.File("kein-player"));
  TPlaySound& ps = MakePlayer();
  // Nothing is found beside the test program either.
  for (const std::string& candidate : TExternPlayer::ProgramCandidates())
    if (candidate != dir_.File("kein-player")) {
      // A candidate that existed here would start a real player and the fallback would not be
      // tested.
      ASSERT_FALSE(std::filesystem::exists(candidate)) << candidate;
    }
  ps.SetFileName(songB_);
  EXPECT_FALSE(ps.PlayExtern());
  // The fallback is shown as a notice (mcShow), not reported as an error.
  EXPECT_EQ(messages_.Texts(TMessageCallKind::mcShow),
            std::vector<std::string>{"Kann das Programm Sonodeck nicht starten. Der Sound wird intern abgespielt."});
  EXPECT_NE(ps.Backend(), nullptr) << "the manager opened the song itself";
  EXPECT_NEAR(ps.GetLength(), 1000u, 50u);
}

}  // namespace
