/*
 * Implements the file and process helpers with the standard library and POSIX calls. A failure to
 * create, read or write a file throws std::runtime_error, while the process helpers report failure
 * as -1.
 */
#include "support/testfiles.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = parent / ("melvox-test-" + std::to_string(gen()));
    // create_directory returns false when the name already exists, so a clash just draws another
    // number. After 100 clashes the constructor throws.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

fs::path MemoryFolder() {
  std::error_code ec;
  // The folder must also be writable and searchable, or no files could be made in it.
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the folder is already gone.
  fs::remove_all(path_, ec);
}

Bytes ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& file, const Bytes& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // This second check catches a write that failed after the file had opened.
  if (!out) throw std::runtime_error("cannot write " + file);
}

void WriteText(const std::string& file, const std::string& text) {
  WriteAll(file, Bytes(text.begin(), text.end()));
}

int Run(const std::string& command, std::string* output) {
  // stderr is redirected into the pipe, so output holds both streams.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf{};
  std::string out;
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  const int status = pclose(pipe);
  if (output) *output = out;
  // A command that ends by a signal yields -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name) {
  // command -v exits with 0 only when the name resolves.
  return Run("command -v " + ShellQuote(name) + " >/dev/null") == 0;
}

std::string ShellQuote(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    // Each quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace testsupport
