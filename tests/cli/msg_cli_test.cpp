/*
 * Tests the msg subcommand of melvox-cli against a live window run in a forked child process. The
 * child creates a window on a loop runtime and answers messages from its OnMessage handler. The
 * parent polls `list` until that window appears, then sends, copies text and finally posts a
 * close. XDG_RUNTIME_DIR is set to a fresh temporary folder before the fork, so the child and
 * every CLI run share that folder. The order matters: the close is posted last, the child is
 * reaped, and only then must `list` come back empty.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/loopruntime.h"
#include "platform/winmsg/winmsg.h"
#include "support/testfiles.h"
#include "support/scopedenv.h"

namespace {

// stderr is thrown away, so the captured output holds only what the command prints on stdout.
int Cli(const std::string& args, std::string* output = nullptr) {
  return testsupport::Run(testsupport::ShellQuote(MELVOX_CLI_PATH) + " msg " + args + " 2>/dev/null", output);
}

TEST(MsgCli, ListsSendsCopiesTextAndCloses) {
  char tmpl[] = "/tmp/winmsg-cli-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const TScopedEnv runtimeDir("XDG_RUNTIME_DIR", std::string(tmpl));
  const pid_t child = ::fork();
  if (child == 0) {
    TLoopRuntime rt;
    TWinMsgWindow w(rt, "TMsgTestWnd", "Kindfenster");
    w.OnMessage = [&](const TWinMessage& m) -> std::int64_t {
      // WM_USER is 1024, so the "send … 1029 4 2" below reaches this branch and gets 4 * 10 + 2 =
      // 42 back.
      if (m.msg == WM_USER + 5) return m.wParam * 10 + m.lParam;
      if (m.msg == WM_COPYDATA)  // the text arrives in the 8-bit code page, zero-terminated
        return m.data == std::string("Gr\xfc\xdf" "e", 5) + '\0' ? static_cast<std::int64_t>(m.dwData) : -1;
      // WM_CLOSE is 16, the message posted near the end; Quit ends rt.Run, so the child exits with
      // status 0.
      if (m.msg == WM_CLOSE) rt.Quit();
      return 0;
    };
    rt.Run();
    ::_exit(0);
  }
  std::string out;
  // Polls at most 1000 times, 10 ms apart (about ten seconds), because the child registers its
  // window some time after the fork.
  for (int i = 0; i < 1000 && out.find("Kindfenster") == std::string::npos; ++i) {
    out.clear();
    Cli("list", &out);
    if (out.find("Kindfenster") == std::string::npos) ::usleep(10000);
  }
  // A `list` line is tab-separated: a first field, then the owning pid, the class and the caption.
  EXPECT_NE(out.find("\t" + std::to_string(child) + "\tTMsgTestWnd\tKindfenster\n"), std::string::npos) << out;

  out.clear();
  EXPECT_EQ(Cli("send --class TMsgTestWnd --caption Kindfenster 1029 4 2", &out), 0);
  EXPECT_EQ(out, "Ergebnis: 42\n");
  out.clear();
  EXPECT_EQ(Cli("copydata --class TMsgTestWnd 1025 'Grüße'", &out), 0);
  EXPECT_EQ(out, "Ergebnis: 1025\n");
  // A caption that matches no window gives exit code 1, while malformed arguments (a non-numeric
  // message, or no --class) give 2.
  EXPECT_EQ(Cli("send --class TMsgTestWnd --caption Anders 1029"), 1);
  EXPECT_EQ(Cli("send --class TMsgTestWnd zwölf"), 2);
  EXPECT_EQ(Cli("send 1029"), 2);

  out.clear();
  // --post returns without waiting for an answer; waitpid then blocks until the child has handled
  // WM_CLOSE and quit.
  EXPECT_EQ(Cli("send --class TMsgTestWnd --post 16", &out), 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  out.clear();
  EXPECT_EQ(Cli("list", &out), 0);
  EXPECT_EQ(out, "");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
