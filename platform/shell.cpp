/*
 * Starts a program detached through a double fork and learns from a close-on-exec pipe whether its
 * exec succeeded; OpenWithDefaultProgram hands the file to xdg-open this way.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/uniquefd.h"

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The grandchild writes errno here when its exec fails; a successful exec
  // closes the pipe (close-on-exec) without a word.
  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return false;
  TUniqueFd readEnd(status[0]);
  TUniqueFd writeEnd(status[1]);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    // The first child exits at once, so the caller's waitpid reaps it promptly; the grandchild
    // runs on and is never waited for.
    if (::fork() != 0) ::_exit(0);
    ::execvp(program.c_str(), argv.data());
    const int err = errno;
    (void)!::write(writeEnd.Get(), &err, sizeof err);
    ::_exit(127);
  }
  // The parent's copy of the write end must be closed, or the read below would never see end of
  // file.
  writeEnd.Close();
  int childStatus = 0;
  ::waitpid(child, &childStatus, 0);
  int err = 0;
  ssize_t n;
  do n = ::read(readEnd.Get(), &err, sizeof err);
  while (n < 0 && errno == EINTR);
  // Zero bytes means the pipe closed on a successful exec; bytes read carry the errno of a failed
  // one.
  return n == 0;
}

bool OpenWithDefaultProgram(const std::string& file) { return StartDetached("xdg-open", {file}); }
