#pragma once
// TFileReplacement: a new version of a file, written beside it in the same
// folder and renamed over it only once it is complete and on the disk. Until
// Commit the old file is untouched; a replacement that is not committed removes
// its temporary file.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

class TFileBeside;

class EFileReplace : public std::runtime_error {
public:
  explicit EFileReplace(const std::string& what, int error = 0) : std::runtime_error(what), error_(error) {}
  // The errno of the failed call (0 when none).
  int Error() const { return error_; }

private:
  int error_;
};

class TFileReplacement {
public:
  // `path` names the file to replace; a symbolic link is followed, so the file
  // it points to is replaced. The new file gets the old one's permissions (and
  // owner, where the system allows). Raises EFileReplace.
  explicit TFileReplacement(const std::string& path);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  // Flushes the new file to the disk and renames it over the old one.
  void Commit();
  // Closes the new file unflushed and hands it over: the caller flushes and
  // renames it (or removes it). Returns its path.
  std::string Release();

  const std::string& TargetPath() const { return target_; }
  const std::string& TempPath() const;
  // The new file, open for writing (until Commit).
  int Fd() const;
  std::uint64_t Written() const { return written_; }

private:
  [[noreturn]] void Fail(const std::string& what);

  std::string target_;
  std::unique_ptr<TFileBeside> temp_;
  std::uint64_t written_ = 0;
};
