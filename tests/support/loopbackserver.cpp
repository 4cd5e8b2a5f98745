/*
 * Runs one accept thread that polls the listening socket and starts a worker thread for each
 * connection. Each worker reads until its request is whole, records it under the mutex, hands it
 * to the handler and then closes the socket. Both loops read the stop flag between 100 ms polls,
 * so the destructor only has to set the flag and shut the socket down before joining.
 */
#include "support/loopbackserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

TLoopbackServer::TLoopbackServer(THandler handler) : handler_(std::move(handler)) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, and getsockname then reads back the one it picked.
  addr.sin_port = 0;
  ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listen_, 16);
  socklen_t len = sizeof addr;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TLoopbackServer::~TLoopbackServer() {
  stop_ = true;
  ::shutdown(listen_, SHUT_RDWR);
  // The accept thread is joined first, so no worker is added to workers_ while they are being
  // joined.
  thread_.join();
  for (auto& w : workers_) w.join();
  ::close(listen_);
}

std::vector<std::string> TLoopbackServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TLoopbackServer::Send(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    // A failed or closed send ends the write without any report, so the handler sees no error.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string TLoopbackServer::Response(const std::string& body, const std::string& extraHeaders, bool withLength,
                                      const std::string& status) {
  // For example, body "hi" with the defaults gives "HTTP/1.0 200 OK\r\nContent-Length:
  // 2\r\n\r\nhi".
  std::string r = "HTTP/1.0 " + status + "\r\n" + extraHeaders;
  if (withLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

void TLoopbackServer::Serve() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    workers_.emplace_back([this, fd] {
      // The request: headers, then the body by its Content-Length.
      std::string request;
      char buf[4096];
      std::size_t need = std::string::npos;
      while (!stop_) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
        const auto end = request.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        if (need == std::string::npos) {
          // need is set once, when the blank line first appears: headers ending at offset 40 with
          // "Content-Length: 5" give need = 44 + 5 = 49. The length is searched for only before
          // the blank line, so a body that contains the same text is not taken for a header.
          need = end + 4;
          const auto cl = request.find("Content-Length: ");
          if (cl != std::string::npos && cl < end) need += std::stoul(request.substr(cl + 16));
        }
        if (request.size() >= need) break;
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      handler_(request, fd);
      ::close(fd);
    });
  }
}
