#pragma once
// A small HTTP server on 127.0.0.1 (a free port) for the download tests: each
// connection's request is recorded and answered by the test's handler, which
// writes the raw response (or nothing, or slowly) to the socket.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLoopbackServer {
public:
  // handler(request, fd): writes the answer to fd; the connection closes afterwards.
  using THandler = std::function<void(const std::string& request, int fd)>;
  explicit TLoopbackServer(THandler handler);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  int Port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Requests();
  // Tells handlers that wait (slow or silent servers) to give up.
  bool Stopping() const { return stop_; }

  static void Send(int fd, const std::string& data);
  static std::string Response(const std::string& body, const std::string& extraHeaders = "",
                              bool withLength = true, const std::string& status = "200 OK");

private:
  void Serve();
  THandler handler_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};
