#pragma once
// One open file descriptor, closed when it goes out of scope (also on failure).

#include <unistd.h>

class TUniqueFd {
public:
  explicit TUniqueFd(int fd = -1) : fd_(fd) {}
  ~TUniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;

  int Get() const { return fd_; }
  // Closes now; false when close reports an error (written data may be lost).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

private:
  int fd_;
};
