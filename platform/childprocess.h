#pragma once
// Starting a helper program as a child process and watching it. The child is
// reaped by Running() and by the destructor of its handle when it has ended,
// so an ended child never lingers as a zombie that still looks alive.

#include <string>
#include <vector>

class TChildProcess {
public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts `program` with `args`; false when it cannot be executed.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // True while the child runs; reaps it once it has ended.
  bool Running();
  int Pid() const { return pid_; }
  // Ends the child (SIGKILL) and reaps it.
  void Kill();

private:
  int pid_ = -1;
};

// The absolute path of the running program, empty when unknown.
std::string ProgramPath();
