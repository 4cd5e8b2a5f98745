// melvox-cli play end to end: WAV output, the device (null device without a
// sound card), usage errors, and Ctrl+C.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "plugin/plugin_test_support.h"

using namespace plugintest;

using testsupport::ShellQuote;

namespace {

// Quoted so that a build path with spaces survives the shell command line.
std::string Cli() { return ShellQuote(MELVOX_CLI_PATH); }

}  // namespace

TEST(PlayCommand, WritesWavAndReportsInGerman) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  testsupport::TempDir dir;
  std::string out;
  // Run returns the exit status; 2>&1 sends both streams into out, so messages on either are
  // found.
  ASSERT_EQ(testsupport::Run(Cli() + " play --wav " + ShellQuote(dir.File("o.wav")) + " " +
                    ShellQuote(Songs().Rate48) + " 2>&1",
                &out),
            0)
      << out;
  EXPECT_NE(out.find("Format: MPEG Layer 3, 160 kbit/s, 48000 Hz"), std::string::npos) << out;
  EXPECT_NE(out.find("Modus: beendet"), std::string::npos) << out;
  EXPECT_NE(out.find("Ende der Wiedergabe."), std::string::npos) << out;
  const Bytes wav = testsupport::ReadAll(dir.File("o.wav"));
  // The WAV is the decoder core's full-rate PCM plus a 46-byte header; file output does not halve
  // 48 kHz the way the device does.
  EXPECT_EQ(wav.size(), 46 + CorePcm(Songs().Rate48).size());
}

TEST(PlayCommand, PlaysOnTheDeviceWithLimits) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  std::string out;
  const auto start = std::chrono::steady_clock::now();
  // --start 500 and --end 1500 limit playback to one second of the song on device 0.
  ASSERT_EQ(testsupport::Run(Cli() + " play --device 0 --start 500 --end 1500 " + ShellQuote(Songs().Plain44) +
                    " 2>&1",
                &out),
            0)
      << out;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // At least 0.9 s must pass, so device output is paced in real time over the 1000 ms window.
  EXPECT_GT(s, 0.9);
  EXPECT_NE(out.find("Ausgabe: Audiogerät 0"), std::string::npos) << out;
}

TEST(PlayCommand, UsageAndInputErrors) {
  std::string out;
  // Exit status 2 means a usage error (no file, a bad --start value, an unknown option). Exit
  // status 1 means playing failed (a missing file, or a file type the plug-in does not play with
  // --direct).
  EXPECT_EQ(testsupport::Run(Cli() + " play 2>&1", &out), 2);
  EXPECT_NE(out.find("Aufruf: melvox-cli play"), std::string::npos);
  EXPECT_EQ(testsupport::Run(Cli() + " play --start x a.mp3 2>&1", &out), 2);
  EXPECT_EQ(testsupport::Run(Cli() + " play --bogus a.mp3 2>&1", &out), 2);
  EXPECT_EQ(testsupport::Run(Cli() + " play /nonexistent/a.mp3 2>&1", &out), 1);
  EXPECT_NE(out.find("Fehler"), std::string::npos) << out;
  EXPECT_EQ(testsupport::Run(Cli() + " play --direct /nonexistent/a.ogg 2>&1", &out), 1);
  EXPECT_NE(out.find("spielt Dateien dieser Art nicht"), std::string::npos) << out;
}

TEST(PlayCommand, CtrlCStopsPlayback) {
  if (!HaveEncoders()) GTEST_SKIP() << "lame fehlt";
  const std::string song = Songs().Long44;  // made before the fork
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Both stdout and stderr of the child go into the pipe.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    execl(MELVOX_CLI_PATH, MELVOX_CLI_PATH, "play", song.c_str(), nullptr);
    // Reached only if execl fails; _exit leaves the child without running the parent's exit
    // handlers or test teardown.
    _exit(127);
  }
  // The parent closes its write end so that read returns 0 once the child has exited; otherwise
  // the loops below could block forever.
  close(fds[1]);
  // Interrupted once it reports positions (its Ctrl-C handling is in place by then).
  std::string out;
  char buf[4096];
  // Reads until "Position:" shows up or the pipe closes early.
  while (out.find("Position:") == std::string::npos) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  // Sent again until it ends: under ThreadSanitizer a signal may wait on a
  // thread that reaches no safe point before the song is over.
  int status = 0;
  pid_t done = 0;
  // Up to 200 rounds, each sending SIGINT and then polling up to 20 times at 10 ms, so about 40 s
  // at most before the blocking wait.
  for (int i = 0; i < 200 && done == 0; ++i) {
    kill(pid, SIGINT);
    for (int k = 0; k < 20 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++k) usleep(10'000);
  }
  if (done == 0) done = waitpid(pid, &status, 0);
  ASSERT_EQ(done, pid);
  // Collects whatever the child wrote after the prompt was found, up to end of file.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  // An interrupt counts as a clean exit with status 0, told apart from a natural end by
  // "Abgebrochen." and the missing "Ende der Wiedergabe.".
  EXPECT_NE(out.find("Abgebrochen."), std::string::npos) << out;
  EXPECT_EQ(out.find("Ende der Wiedergabe."), std::string::npos) << out;
}
