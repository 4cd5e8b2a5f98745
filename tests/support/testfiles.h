#pragma once
// Shared helpers for the test suites: a temporary folder that removes itself,
// whole-file reading and writing and running outside tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below the temporary folder, removed with its content.
class TempDir {
public:
  TempDir();
  // A folder below `parent` (see MemoryFolder).
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// A memory-backed folder (/dev/shm) where there is one, else the temporary
// folder: for tests that save thousands of times, where flushing to a disk
// would only add waiting.
std::filesystem::path MemoryFolder();

Bytes ReadAll(const std::string& file);
void WriteAll(const std::string& file, const Bytes& data);
void WriteText(const std::string& file, const std::string& text);

// Runs a shell command; returns its exit code. Output goes to `output` when given.
int Run(const std::string& command, std::string* output = nullptr);

// True when the program is found on PATH.
bool HaveProgram(const std::string& name);

// Single-quotes a text for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testsupport
