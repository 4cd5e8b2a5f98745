#pragma once
// Ctrl+C for the command line's event loop: SIGINT and SIGTERM write a byte
// into a pipe that the loop watches.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// SIGINT and SIGTERM write a byte into a pipe that the loop watches; the old
// handlers come back when this goes.
class TSignalPipe {
public:
  TSignalPipe() {
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
    writeFd_ = fds_[1];
    struct sigaction sa {};
    sa.sa_handler = [](int) {
      const char byte = 1;
      if (writeFd_ >= 0) [[maybe_unused]] auto n = write(writeFd_, &byte, 1);
    };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~TSignalPipe() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    writeFd_ = -1;
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  TSignalPipe(const TSignalPipe&) = delete;
  TSignalPipe& operator=(const TSignalPipe&) = delete;

  int ReadFd() const { return fds_[0]; }
  void Drain() const {
    char buf[16];
    while (read(fds_[0], buf, sizeof buf) > 0) {
    }
  }

private:
  static inline volatile sig_atomic_t writeFd_ = -1;
  int fds_[2] = {-1, -1};
  struct sigaction oldInt_ {}, oldTerm_ {};
};
