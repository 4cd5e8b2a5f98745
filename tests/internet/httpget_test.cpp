// Downloads against a server on the loopback address: requests as sent,
// content-length rules, files, progress, abort, time-out, redirect, size limit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

#include "internet/httpget.h"
#include "support/loopbackserver.h"
#include "platform/loopruntime.h"
#include "support/testfiles.h"

using namespace std::chrono_literals;

namespace {

// Collects what a download's events reported, so a test can check outcomes after the call; tests
// reset it with r = {} between requests so a flag left by one request cannot satisfy the next
// check.
struct TResult {
  bool error = false, doneString = false, doneFile = false;
  std::string text, file;
  // Stays -1 unless OnDoneFile fired, so a size check can tell a file that was never reported from
  // a file of zero bytes.
  std::int64_t fileSize = -1;
  // One (total, read) pair per OnProgress call, in call order, so the last pair shows the final
  // state.
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

class HTTPGet : public ::testing::Test {
protected:
  // Routes all four events of a download into r; call it before the first Get so no event is
  // missed. The lambdas capture this, so the fixture must outlive any download still running.
  void Watch(THTTPGet& get) {
    get.OnError = [this](TComponent*) { r.error = true; };
    get.OnDoneString = [this](TComponent*, const std::string& t) {
      r.doneString = true;
      r.text = t;
    };
    get.OnDoneFile = [this](TComponent*, const std::string& f, std::int64_t size) {
      r.doneFile = true;
      r.file = f;
      r.fileSize = size;
    };
    get.OnProgress = [this](TComponent*, std::int64_t total, std::int64_t read) { r.progress.emplace_back(total, read); };
  }
  // The event loop that delivers events when waiting is off; tests drive it with RunFor.
  TLoopRuntime runtime;
  TResult r;
  testsupport::TempDir dir;
};

TEST_F(HTTPGet, GetAndPostSendWhatTheyAreGiven) {
  TLoopbackServer server([](const std::string&, int fd) { TLoopbackServer::Send(fd, TLoopbackServer::Response("Hallo")); });
  THTTPGet get(nullptr, runtime);
  Watch(get);
  // With waiting on, GetString and GetFile return only after the download has ended and its events
  // have fired, so the checks can follow the call directly.
  get.SetWaitThread(true);
  get.SetURL("127.0.0.1:" + std::to_string(server.Port()) + "/a/b?x=1");  // no scheme: http
  get.SetReferer("http://ref.example/");
  get.SetAcceptTypes("text/html");
  get.GetString();
  EXPECT_TRUE(r.doneString);
  EXPECT_EQ(r.text, "Hallo");
  get.SetPostQuery("q=AC%2FDC");
  get.SetUseCache(true);
  // An empty agent drops the User-Agent header altogether, as the second request shows.
  get.SetAgent("");
  get.GetString();
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /a/b?x=1 HTTP/1.0\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find("User-Agent: Tarnwick HTTPGet\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Referer: http://ref.example/\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Accept: text/html\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Pragma: no-cache\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].rfind("POST /a/b?x=1 HTTP/1.0\r\n", 0), 0u) << requests[1];
  EXPECT_NE(requests[1].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  // The last 9 bytes are the form body: "q=AC%2FDC" is 9 characters, so the body follows the
  // headers unchanged.
  EXPECT_EQ(requests[1].substr(requests[1].size() - 9), "q=AC%2FDC");
  EXPECT_EQ(requests[1].find("User-Agent:"), std::string::npos) << "no agent name";
  EXPECT_EQ(requests[1].find("no-cache"), std::string::npos);
  // A URL that already has a scheme is returned as it is.
  EXPECT_EQ(THTTPGet::CompleteURL("https://x/y"), "https://x/y");
  EXPECT_EQ(THTTPGet::CompleteURL("x/y"), "http://x/y");
}

TEST_F(HTTPGet, ContentLengthRules) {
  std::string answer;
  // Captures answer by reference, so each step below changes the reply before its request.
  TLoopbackServer server([&](const std::string&, int fd) { TLoopbackServer::Send(fd, answer); });
  THTTPGet get(nullptr, runtime);
  Watch(get);
  get.SetWaitThread(true);
  get.SetURL(server.Base() + "/");
  // Text without a length is fine; binary without one fails.
  answer = TLoopbackServer::Response("ohne Länge", "", false);
  get.GetString();
  EXPECT_TRUE(r.doneString);
  EXPECT_EQ(r.text, "ohne Länge");
  r = {};
  // Binary mode: the same answer without a length must now fail.
  get.SetBinaryData(true);
  get.GetString();
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.doneString);
  // Zero bytes fail a text download.
  r = {};
  get.SetBinaryData(false);
  answer = TLoopbackServer::Response("");
  get.GetString();
  EXPECT_TRUE(r.error);
  // A server error is a failure with its reason.
  r = {};
  answer = TLoopbackServer::Response("weg", "", true, "404 Not Found");
  get.GetString();
  EXPECT_TRUE(r.error);
  // LastError keeps the status line's code, so a caller can tell a 404 from other failures.
  EXPECT_NE(get.LastError().find("404"), std::string::npos);
}

TEST_F(HTTPGet, FileDownloadWithProgressAndRedirect) {
  const std::string body(100000, 'b');
  TLoopbackServer server([&](const std::string& req, int fd) {
    // Requests whose path starts with /alt get a 302 to /neu; every other request, the redirected
    // one included, gets the 100000-byte body.
    if (req.rfind("GET /alt", 0) == 0) {
      TLoopbackServer::Send(fd, TLoopbackServer::Response("", "Location: /neu\r\n", true, "302 Found"));
    } else {
      TLoopbackServer::Send(fd, TLoopbackServer::Response(body));
    }
  });
  THTTPGet get(nullptr, runtime);
  Watch(get);
  get.SetWaitThread(true);
  get.SetBinaryData(true);
  get.SetURL(server.Base() + "/alt");
  // The target lies in the test's own temp folder, so the folder check at the end sees only what
  // this download left.
  get.SetFileName(dir.File("ziel.bin"));
  get.GetFile();
  ASSERT_TRUE(r.doneFile) << get.LastError();
  EXPECT_EQ(r.fileSize, 100000);
  EXPECT_EQ(testsupport::ReadAll(dir.File("ziel.bin")).size(), 100000u);
  ASSERT_FALSE(r.progress.empty());
  EXPECT_EQ(r.progress.back(), std::make_pair(std::int64_t{100000}, std::int64_t{100000}));
  // Every progress report carries the Content-Length total of 100000, never an unknown total.
  for (const auto& p : r.progress) EXPECT_EQ(p.first, 100000);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(HTTPGet, ATruncatedFileLeavesNothingUnderItsName) {
  TLoopbackServer server([](const std::string&, int fd) {
    // Announces 5000 bytes but sends 100, then the handler returns, so the download sees the
    // stream end 4900 bytes short.
    TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(100, 'x'));
  });
  THTTPGet get(nullptr, runtime);
  Watch(get);
  get.SetWaitThread(true);
  get.SetURL(server.Base() + "/");
  get.SetFileName(dir.File("ziel.bin"));
  get.GetFile();
  EXPECT_TRUE(r.error);
  // Neither the target nor any partial file stays behind after the failure.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Waits until the client goes away or the server ends.
void HoldOpen(const TLoopbackServer& server, int fd) {
  // Polls in 50 ms slices so the server's stop is noticed within one slice; recv returning 0 or
  // less means the client closed or the socket failed.
  while (!server.Stopping()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char c;
      if (::recv(fd, &c, 1, 0) <= 0) return;
    }
  }
}

TEST_F(HTTPGet, AbortSilentServerAndSizeLimit) {
  // The handler needs the server to check Stopping, but the lambda is built before the server
  // exists, so the pointer is filled in right after construction.
  TLoopbackServer* self = nullptr;
  TLoopbackServer server([&](const std::string& req, int fd) {
    if (req.rfind("GET /gross", 0) == 0) {
      TLoopbackServer::Send(fd, TLoopbackServer::Response(std::string(300000, 'g')));
      return;
    }
    // /langsam sends headers without a length and a first chunk, then falls through to HoldOpen;
    // any other path such as /still gets nothing and is held open.
    if (req.rfind("GET /langsam", 0) == 0) TLoopbackServer::Send(fd, "HTTP/1.0 200 OK\r\n\r\nerster Teil");
    HoldOpen(*self, fd);
  });
  self = &server;
  THTTPGet get(nullptr, runtime);
  Watch(get);
  get.SetWaitThread(true);

  // The limit of 100000 is below the 300000-byte body, so the download must fail with a size
  // error.
  get.SetMaxSize(100000);
  get.SetURL(server.Base() + "/gross");
  get.GetString();
  EXPECT_TRUE(r.error);
  EXPECT_NE(get.LastError().find("größer"), std::string::npos) << get.LastError();

  r = {};
  // Waiting off: GetString returns at once and events arrive only while the runtime runs.
  get.SetWaitThread(false);
  get.SetURL(server.Base() + "/langsam");
  get.GetString();
  // Runs up to 3000 slices of 10 ms, 30 s in all, until the first progress report shows that the
  // first chunk arrived.
  for (int i = 0; i < 3000 && r.progress.empty(); ++i) runtime.RunFor(10);
  ASSERT_FALSE(r.progress.empty());
  get.Abort();
  for (int i = 0; i < 3000 && !r.error; ++i) runtime.RunFor(10);
  EXPECT_TRUE(r.error);
  EXPECT_FALSE(r.doneString);
  EXPECT_NE(get.LastError().find("abgebrochen"), std::string::npos);

  r = {};
  get.SetWaitThread(true);
  // A stall time-out of 1 against /still, which never sends a byte, so the wait ends with a
  // time-out error.
  get.SetStallTimeout(1);
  get.SetURL(server.Base() + "/still");
  get.GetString();
  EXPECT_TRUE(r.error);
  EXPECT_NE(get.LastError().find("Zeit"), std::string::npos) << get.LastError();
}

TEST_F(HTTPGet, DestroyingARunningDownloadEndsIt) {
  TLoopbackServer* self = nullptr;
  TLoopbackServer server([&](const std::string&, int fd) { HoldOpen(*self, fd); });
  self = &server;
  {
    THTTPGet get(nullptr, runtime);
    Watch(get);
    get.SetURL(server.Base() + "/");
    // Not waiting, so GetString returns with the download still running against a server that
    // never answers.
    get.GetString();
    EXPECT_TRUE(get.Running());
  }
  runtime.RunFor(50);  // a late event finds no component
  // No event from the destroyed component reached the fixture's result.
  EXPECT_FALSE(r.error);
  EXPECT_FALSE(r.doneString);
}

}  // namespace
