// The remote control's window answered message by message, against a real
// database and playlist and a player on the test clock. The test sends from the
// window's own thread (the bus calls the procedure directly); replies arrive at
// a second window of this process.

#include "core/remote/remotecontrol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/database/musicdatabase.h"
#include "core/database/packtag.h"
#include "playlist/playlisttestutil.h"
#include "support/scopedenv.h"

namespace {

using playlisttest::TPlayListFixture;

// One WM_COPYDATA arrival at the reply window: the tag from dwData, the bytes sent, and the
// sender's window from wParam.
struct TReply {
  std::uint64_t tag;
  std::string data;
  std::int64_t from;
};

class RemoteControlTest : public ::testing::Test {
protected:
  RemoteControlTest()
      : runtimeDir_("XDG_RUNTIME_DIR", f_.dir.Path().string() + "/run"),
        db_(std::make_unique<TMusicDatabase>(nullptr, f_.runtime, f_.messages)) {
    // Creates the folder XDG_RUNTIME_DIR was pointed at above.
    std::filesystem::create_directories(f_.dir.Path().string() + "/run");
    // All three files exist, but only a.mp3 and b.mp3 enter the database; c.mp3 serves the cases
    // where nothing is sent.
    f_.AddFiles({"a.mp3", "b.mp3", "c.mp3"});
    for (const char* name : {"a.mp3", "b.mp3"}) {
      TID3Tag tag;
      tag.FileName = f_.File(name);
      tag.Title = std::string("Titel ") + name;
      tag.Artist = "Künstler";
      tag.Album = "Album";
      tag.Comment = "Kommentar";
      tag.FormatText = "MPEG 1 Layer III";
      tag.Year = "1999";
      tag.Length = 180;
      db_->AddSong(tag.FileName, tag, true);
    }
    // The path given here is what FindWindow matches as the window's second key.
    rc_ = std::make_unique<TRemoteControl>(nullptr, f_.runtime, f_.messages, "/usr/bin/melvox");
    rc_->SetMusicDatabase(db_.get());
    rc_->SetPlayList(f_.list.get());
    rc_->SetPlaySound(f_.ps.get());
    reply_ = std::make_unique<TWinMsgWindow>(f_.runtime, "MelvoxTestReply", "reply");
    // Records only WM_COPYDATA and answers 1 to every message.
    reply_->OnMessage = [this](const TWinMessage& m) -> std::int64_t {
      if (m.msg == WM_COPYDATA) replies_.push_back({m.dwData, m.data, m.wParam});
      return 1;
    };
  }
  // Resets the remote control before the reply window, the reverse of the order their fields alone
  // would be destroyed in.
  ~RemoteControlTest() override {
    rc_.reset();
    reply_.reset();
  }

  // -12345 is returned if no answer arrives; the EXPECT flags a send that failed or took over 2000
  // ms.
  std::int64_t Send(std::uint32_t msg, std::int64_t w = 0, std::int64_t l = 0) {
    std::int64_t result = -12345;
    EXPECT_TRUE(SendMessageTimeout(rc_->RemoteWnd(), TWinMessage{msg, w, l, 0, {}}, 2000, &result));
    return result;
  }
  // Passes the reply window as wParam and the tag as lParam; replies carry the tag back as dwData.
  std::int64_t Query(std::uint32_t msg, std::int64_t tag) { return Send(msg, reply_->Handle(), tag); }

  // Runs `melvox-cli remote ARGS` while this process serves its windows; the exit code and stdout+stderr.
  std::pair<int, std::string> Cli(const std::vector<std::string>& args) {
    const std::string out = f_.dir.Path().string() + "/cli.out";
    std::vector<std::string> argv = {MELVOX_CLI_PATH, "remote"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to cli.out, and dup2 then points stderr at the same file.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // Starts the path given directly, without a PATH search, and passes environ so the child sees
    // the XDG_RUNTIME_DIR set by the fixture.
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    int status = 0;
    // Polls without blocking and serves this process's messages in between, since the child's
    // requests are answered on this thread.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      f_.runtime.ProcessMessages();
      ::usleep(500);
    }
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // -1 stands for a child that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
  }

  // Declared first because the initializers of runtimeDir_ and db_ read it; fields are built in
  // declaration order.
  TPlayListFixture f_;
  TScopedEnv runtimeDir_;
  std::unique_ptr<TMusicDatabase> db_;
  std::unique_ptr<TRemoteControl> rc_;
  std::unique_ptr<TWinMsgWindow> reply_;
  std::vector<TReply> replies_;
};

TEST_F(RemoteControlTest, WindowIsFoundByClassAndLinksAreMutual) {
  EXPECT_EQ(FindWindow(kRemoteControlClass), rc_->RemoteWnd());
  EXPECT_EQ(FindWindow(kRemoteControlClass, std::string("/usr/bin/melvox")), rc_->RemoteWnd());
  EXPECT_EQ(db_->RemoteControl(), rc_.get());
  EXPECT_EQ(f_.list->RemoteControl(), rc_.get());
  EXPECT_EQ(f_.ps->RemoteControl(), rc_.get());
  // A linked component that goes clears the link on both sides.
  f_.list.reset();
  EXPECT_EQ(rc_->PlayList(), nullptr);
  EXPECT_EQ(Send(rmGetScanTime), -1);
  // Destroying the remote control clears the links in the database and the player.
  rc_.reset();
  EXPECT_EQ(db_->RemoteControl(), nullptr);
  EXPECT_EQ(f_.ps->RemoteControl(), nullptr);
}

TEST_F(RemoteControlTest, PlayerCommandsAndQueries) {
  EXPECT_EQ(Send(rmVersion), 1536);
  f_.list->PlayEntry(0, false, false, false, true);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psPlaying));
  // The length comes from the test player, not from the tag's Length of 180.
  EXPECT_EQ(Send(rmGetLength), 60000);
  // Advancing the test clock by 1000 moves the position by the same amount.
  f_.runtime.Advance(1000);
  EXPECT_EQ(Send(rmGetPosition), 1000);
  EXPECT_EQ(Send(rmSetPosition, 30000), 0);
  EXPECT_EQ(Send(rmGetPosition), 30000);
  EXPECT_EQ(Send(rmForward, 5000), 1);
  EXPECT_EQ(Send(rmGetPosition), 35000);
  // Going back 40000 from 35000 stops at 0.
  EXPECT_EQ(Send(rmBack, 40000), 1);  // never before the start
  EXPECT_EQ(Send(rmGetPosition), 0);
  // rmPause toggles: the first call pauses, the second resumes.
  EXPECT_EQ(Send(rmPause), 0);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psPaused));
  EXPECT_EQ(Send(rmPause), 0);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psPlaying));
  EXPECT_EQ(Send(rmStop), 0);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psStopped));
  EXPECT_EQ(Send(rmPlay), 0);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psPlaying));
  EXPECT_EQ(Send(rmClosePlayer), 1);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psClosed));
  EXPECT_EQ(Send(rmOpen), 1);
  EXPECT_EQ(Send(rmGetStatus), static_cast<int>(TPSStatus::psStopped));
  EXPECT_EQ(Send(rmUseMCI, 0), 0);
  EXPECT_FALSE(f_.ps->UseMCI());
  EXPECT_EQ(Send(rmUseOndix, 0), 0);
  EXPECT_FALSE(f_.ps->UseOndix());
  EXPECT_EQ(Send(rmUseWinAmp, 1), 0);
  EXPECT_TRUE(f_.ps->UseWinAmp());
  // Without a player the queries answer -1 and the commands do nothing.
  f_.list->SetPlaySound(nullptr);
  f_.ps.reset();
  EXPECT_EQ(Send(rmGetPosition), -1);
  EXPECT_EQ(Send(rmGetLength), -1);
  EXPECT_EQ(Send(rmGetStatus), -1);
  EXPECT_EQ(Send(rmPlay), 0);
  // A text query without a player answers 0 and sends no reply.
  EXPECT_EQ(Query(rmGetFileName, 7), 0);
  EXPECT_TRUE(replies_.empty());
}

TEST_F(RemoteControlTest, PlaylistCommandsAndSettings) {
  f_.list->PlayEntry(0, false, false, false, true);
  EXPECT_EQ(Send(rmNext), 1);
  EXPECT_EQ(Send(rmNext), 1);
  EXPECT_EQ(Send(rmPrevious), 1);
  // Played lists every started song, the first included: a, then next to b and c, then previous
  // back to b.
  EXPECT_EQ(f_.Played(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "b.mp3"}));
  EXPECT_EQ(Send(rmSetPlayOrder, 2), 1);
  EXPECT_EQ(Send(rmGetPlayOrder), 2);
  // 9 is no order, so the answer is 0 and the order stays 2.
  EXPECT_EQ(Send(rmSetPlayOrder, 9), 0);  // no such order: unchanged
  EXPECT_EQ(Send(rmGetPlayOrder), 2);
  EXPECT_EQ(Send(rmSetRepeatAll, 1), 1);
  EXPECT_EQ(Send(rmGetRepeatAll), 1);
  EXPECT_EQ(Send(rmSetScan, 1), 1);
  EXPECT_EQ(Send(rmGetScan), 1);
  // SetScanTime answers 0, yet the value is taken, as both reads show.
  EXPECT_EQ(Send(rmSetScanTime, 4000), 0);
  EXPECT_EQ(Send(rmGetScanTime), 4000);
  EXPECT_EQ(f_.list->ScanTime(), 4000);
}

TEST_F(RemoteControlTest, SongTextsGoToTheReplyWindowBeforeTheRequestReturns) {
  f_.list->PlayEntry(1, false, false, false, true);  // b.mp3
  // The reply is delivered while the request is handled, so it is already recorded when Send
  // returns.
  EXPECT_EQ(Query(rmGetTitle, 11), 1);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(replies_[0].tag, 11u);
  EXPECT_EQ(replies_[0].from, rc_->RemoteWnd());
  // Each text reply includes its terminating NUL.
  EXPECT_EQ(replies_[0].data, std::string("Titel b.mp3") + '\0');
  Query(rmGetArtist, 12);
  Query(rmGetAlbum, 13);
  Query(rmGetComment, 14);
  Query(rmGetFormatText, 15);
  Query(rmGetFileName, 16);
  ASSERT_EQ(replies_.size(), 6u);
  EXPECT_EQ(replies_[1].data, std::string("Künstler") + '\0');
  EXPECT_EQ(replies_[2].data, std::string("Album") + '\0');
  EXPECT_EQ(replies_[3].data, std::string("Kommentar") + '\0');
  EXPECT_EQ(replies_[4].data, std::string("MPEG 1 Layer III") + '\0');
  EXPECT_EQ(replies_[5].data, f_.File("b.mp3") + '\0');
  Query(rmGetPackedTag, 17);
  ASSERT_EQ(replies_.size(), 7u);
  // The packed tag has exactly kPackedTagSize bytes; unpacking it again checks that year and
  // length survive.
  ASSERT_EQ(replies_[6].data.size(), kPackedTagSize);
  TPackedTag packed{};
  std::copy(replies_[6].data.begin(), replies_[6].data.end(), packed.begin());
  TID3Tag back;
  UnpackTag(back, packed, 2);
  EXPECT_EQ(back.Year, "1999");
  EXPECT_EQ(back.Length, 180u);
  // The playlist's current entry is not in the database: nothing is sent.
  f_.list->PlayEntry(2, false, false, false, true);  // c.mp3
  replies_.clear();
  Query(rmGetTitle, 18);
  Query(rmGetPackedTag, 19);
  EXPECT_TRUE(replies_.empty());
}

// Copy data tagged kRemoteOpenFileData opens its file; data with any other tag, here 77, leaves
// the open file as it was.
TEST_F(RemoteControlTest, CopyDataOpensTheFileAndOtherDataIsLeftAlone) {
  const std::string file = f_.File("b.mp3");
  std::int64_t result = -1;
  ASSERT_TRUE(SendCopyData(rc_->RemoteWnd(), reply_->Handle(), kRemoteOpenFileData, file, &result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f_.ps->FileName(), file);
  ASSERT_TRUE(SendCopyData(rc_->RemoteWnd(), reply_->Handle(), 77, f_.File("a.mp3"), &result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(f_.ps->FileName(), file);
}

TEST_F(RemoteControlTest, DisabledUnknownCloseAndDestroy) {
  int fired = 0;
  rc_->OnEventFired.Add([&](TComponent*) { ++fired; });
  int closed = 0;
  rc_->OnCloseMainForm = [&] { ++closed; };
  f_.list->PlayEntry(0, false, false, false, true);
  f_.runtime.Advance(500);
  EXPECT_EQ(Send(rmGetPosition), 500);
  // Each handled known message fires the event once.
  EXPECT_EQ(fired, 1);
  rc_->SetEnabled(false);
  // While disabled, every message answers 0 and fires no event.
  EXPECT_EQ(Send(rmGetPosition), 0);
  EXPECT_EQ(Send(rmVersion), 0);
  EXPECT_EQ(fired, 1);
  rc_->SetEnabled(true);
  EXPECT_EQ(Send(4999), 0);  // unknown: default procedure, no event
  EXPECT_EQ(fired, 1);
  // rmClose calls OnCloseMainForm and answers 1.
  EXPECT_EQ(Send(rmClose), 1);
  EXPECT_EQ(closed, 1);
  const THWnd wnd = rc_->RemoteWnd();
  // After rmDestroyWindow the handle is cleared, the class no longer finds a window, and sends to
  // the old handle fail.
  Send(rmDestroyWindow);
  EXPECT_EQ(rc_->RemoteWnd(), 0);
  EXPECT_EQ(FindWindow(kRemoteControlClass), 0);
  std::int64_t result = 0;
  EXPECT_FALSE(SendMessageTimeout(wnd, TWinMessage{rmVersion, 0, 0, 0, {}}, 500, &result));
}

TEST_F(RemoteControlTest, EnabledIsKeptInTheDatabaseSettings) {
  // XDG_CONFIG_HOME points into the test folder for this write.
  TScopedEnv config("XDG_CONFIG_HOME", f_.dir.Path().string() + "/config");
  rc_->SetEnabled(false);
  db_->WriteOptionsToReg("\\Software\\Zub\\Melvox3\\Test");
  rc_->SetEnabled(true);
  db_->ReadOptionsFromReg("\\Software\\Zub\\Melvox3\\Test");
  // Reading the options back restores the false that was written, undoing the later
  // SetEnabled(true).
  EXPECT_FALSE(rc_->Enabled());
  EXPECT_EQ(Send(rmVersion), 0);
}

TEST_F(RemoteControlTest, PlayerErrorsAreShownAfterTheAnswer) {
  // Opening through FMOD is scripted to throw, and the other engines are switched off.
  f_.script.failOpen[TEngineKind::ekFMOD] = [] { throw std::runtime_error("Die Datei kann nicht geöffnet werden"); };
  f_.ps->SetUseOndix(false);
  f_.ps->SetUseMCI(false);
  f_.ps->SetUseWinAmp(false);
  std::int64_t result = -1;
  ASSERT_TRUE(SendCopyData(rc_->RemoteWnd(), reply_->Handle(), kRemoteOpenFileData, f_.File("a.mp3"), &result));
  // The request answers 0 with no error shown yet; the error only appears once the test clock
  // moves by 1.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(f_.messages.Texts(TMessageCallKind::mcErr).empty());
  f_.runtime.Advance(1);
  const auto errors = f_.messages.Texts(TMessageCallKind::mcErr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Die Datei kann nicht geöffnet werden"), std::string::npos);
}

TEST_F(RemoteControlTest, CommandLineDrivesTheRunningManager) {
  f_.list->PlayEntry(1, false, false, false, true);  // b.mp3
  f_.runtime.Advance(12000);
  auto [rc, out] = Cli({"status"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Status: spielt\n"), std::string::npos) << out;
  // The position is given as minutes:seconds and as milliseconds.
  EXPECT_NE(out.find("Position: 0:12 (12000 ms)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Länge: 1:00 (60000 ms)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Titel: Titel b.mp3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Artist: Künstler\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Album: Album\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Datei: " + f_.File("b.mp3") + "\n"), std::string::npos) << out;

  EXPECT_EQ(Cli({"next"}).first, 0);
  EXPECT_EQ(f_.Played().back(), "c.mp3");
  EXPECT_EQ(Cli({"seek", "5000"}).first, 0);
  EXPECT_EQ(f_.ps->Position(), 5000u);
  EXPECT_EQ(Cli({"repeat", "1"}).first, 0);
  EXPECT_TRUE(f_.list->RepeatAll());
  EXPECT_EQ(Cli({"order", "2"}).first, 0);
  EXPECT_EQ(f_.list->PlayOrder(), TPlayOrder::poRandom);
  EXPECT_EQ(Cli({"pause"}).first, 0);
  EXPECT_EQ(f_.ps->Status(), TPSStatus::psPaused);
  EXPECT_EQ(Cli({"version"}), std::make_pair(0, std::string("Schnittstelle 6.0\n")));
  EXPECT_EQ(Cli({"open", f_.File("a.mp3")}).first, 0);
  EXPECT_EQ(f_.ps->FileName(), f_.File("a.mp3"));
  // Bad input is refused before anything is sent.
  EXPECT_EQ(Cli({"seek", "-5"}).first, 2);
  EXPECT_EQ(Cli({"repeat", "2"}).first, 2);
  EXPECT_EQ(Cli({"fliegen"}).first, 2);
  EXPECT_EQ(f_.ps->FileName(), f_.File("a.mp3"));

  // Without the remote window the CLI exits with 1 and says the program is not running.
  rc_.reset();
  auto [none, text] = Cli({"play"});
  EXPECT_EQ(none, 1);
  EXPECT_NE(text.find("Melvox läuft nicht"), std::string::npos) << text;
}

}  // namespace
