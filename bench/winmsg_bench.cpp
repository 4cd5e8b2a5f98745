// Window messages between two processes: SendMessage round trip (median) and
// posted messages per second without loss, with a bare Unix socket ping-pong
// of the same frame size as the floor the bus is compared against.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/loopruntime.h"
#include "platform/winmsg/winmsg.h"

namespace {

// Set in main before the benchmarks and read by them: the window found in the child, the two child
// pids and the parent's end of the echo socket.
THWnd gWindow = 0;
pid_t gChild = -1;
int gRawFd = -1;
pid_t gRawChild = -1;

using TClock = std::chrono::steady_clock;

// nth_element only puts the middle element in place, enough for a median; it reorders the samples,
// and nanoseconds become microseconds.
double MedianUs(std::vector<double>& ns) {
  if (ns.empty()) return 0;
  std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
  return ns[ns.size() / 2] / 1000.0;
}

void BM_SendMessageRoundTrip(benchmark::State& state) {
  std::vector<double> ns;
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    // The child answers WM_USER with wParam + 1, so r proves this very call was handled.
    const std::int64_t r = SendMessage(gWindow, WM_USER, i, 0);
    ns.push_back(std::chrono::duration<double, std::nano>(TClock::now() - t0).count());
    if (r != i + 1) state.SkipWithError("wrong result");
    ++i;
  }
  state.counters["median_us"] = MedianUs(ns);
}
BENCHMARK(BM_SendMessageRoundTrip)->UseRealTime()->Iterations(20000);

void BM_RawSocketRoundTrip(benchmark::State& state) {
  std::vector<double> ns;
  char buf[49] = {};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    // Writes one frame and reads the echoed frame back, so each sample is a full round trip.
    if (::write(gRawFd, buf, sizeof buf) != sizeof buf || ::read(gRawFd, buf, sizeof buf) != sizeof buf)
      state.SkipWithError("raw socket failed");
    ns.push_back(std::chrono::duration<double, std::nano>(TClock::now() - t0).count());
  }
  state.counters["median_us"] = MedianUs(ns);
}
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime()->Iterations(20000);

void BM_PostSustained(benchmark::State& state) {
  constexpr int kCount = 50000;
  for (auto _ : state) {
    // WM_USER + 2 returns the child's running count of handled posts, so after - before is how
    // many of this batch arrived; lost is the rest.
    const std::int64_t before = SendMessage(gWindow, WM_USER + 2, 0, 0);
    const auto t0 = TClock::now();
    for (int i = 0; i < kCount; ++i)
      if (!PostMessage(gWindow, WM_USER + 1, i, 0)) state.SkipWithError("post failed");
    const std::int64_t after = SendMessage(gWindow, WM_USER + 2, 0, 0);  // waits until all are handled
    const double s = std::chrono::duration<double>(TClock::now() - t0).count();
    state.counters["messages_per_s"] = kCount / s;
    state.counters["lost"] = static_cast<double>(kCount - (after - before));
  }
}
BENCHMARK(BM_PostSustained)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // A private runtime directory, set in the environment before any fork so the parent and both
  // children share it, and removed at the end.
  char tmpl[] = "/tmp/winmsg-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  ::setenv("XDG_RUNTIME_DIR", tmpl, 1);
  // Forked before the socketpair, so this child holds neither socket end; it serves messages until
  // SIGTERM.
  gChild = ::fork();
  if (gChild == 0) {
    TLoopRuntime rt;
    TWinMsgWindow w(rt, "TBenchWnd", "Bench");
    std::int64_t posted = 0;
    w.OnMessage = [&](const TWinMessage& m) -> std::int64_t {
      if (m.msg == WM_USER) return m.wParam + 1;
      if (m.msg == WM_USER + 1) ++posted;
      if (m.msg == WM_USER + 2) return posted;
      return 0;
    };
    rt.Run();
    ::_exit(0);
  }
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
  gRawChild = ::fork();
  // Echo child: closes the parent's end and returns every read, exiting when read reports end of
  // file, which comes once the parent closes gRawFd; that is why the close precedes its waitpid.
  if (gRawChild == 0) {
    ::close(sv[0]);
    char buf[49];
    for (;;) {
      const ssize_t n = ::read(sv[1], buf, sizeof buf);
      if (n <= 0 || ::write(sv[1], buf, static_cast<std::size_t>(n)) != n) ::_exit(0);
    }
  }
  ::close(sv[1]);
  gRawFd = sv[0];
  // Polls up to 1000 times, 10 ms apart, about 10 s in all, until the child's window can be found.
  for (int i = 0; i < 1000 && !gWindow; ++i) {
    gWindow = FindWindow("TBenchWnd", std::string("Bench"));
    if (!gWindow) ::usleep(10000);
  }
  int rc = 1;
  if (gWindow) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rc = 0;
  } else {
    std::fprintf(stderr, "Bench window did not appear\n");
  }
  ::kill(gChild, SIGTERM);
  ::waitpid(gChild, nullptr, 0);
  ::close(gRawFd);
  ::waitpid(gRawChild, nullptr, 0);
  std::filesystem::remove_all(tmpl);
  return rc;
}
