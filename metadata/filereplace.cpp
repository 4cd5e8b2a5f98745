/*
 * Writes a replacement beside its target and renames it over the target. The constructor resolves
 * the target and opens a temporary file next to it with the old mode. Write appends to that file,
 * and Commit or Release then ends its use. Every failure goes through Fail, which throws
 * EFileReplace carrying errno.
 */
#include "metadata/filereplace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/filesync.h"

TFileReplacement::TFileReplacement(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr)
    throw EFileReplace("Datei nicht gefunden: " + path + " (" + std::strerror(errno) + ")", errno);
  target_ = resolved;
  struct stat st{};
  if (::stat(target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EFileReplace("Keine reguläre Datei: " + target_, EINVAL);

  temp_ = std::make_unique<TFileBeside>(target_);
  if (temp_->Fd() < 0) {
    // errno is saved at once, because building the message may call functions that change it.
    const int error = errno;
    throw EFileReplace("Temporäre Datei kann nicht angelegt werden: " + FolderOfPath(target_) + " (" +
                           std::strerror(error) + ")",
                       error);
  }
  if (!KeepModeAndOwner(temp_->Fd(), st)) Fail("Rechte können nicht gesetzt werden");
}

TFileReplacement::~TFileReplacement() = default;

const std::string& TFileReplacement::TempPath() const { return temp_->Path(); }

int TFileReplacement::Fd() const { return temp_->Fd(); }

void TFileReplacement::Write(std::span<const std::uint8_t> bytes) {
  if (temp_->Fd() < 0) Fail("Datei ist geschlossen");
  if (!WriteFully(temp_->Fd(), bytes)) Fail("Schreibfehler");
  // Counts only bytes that WriteFully reported as fully written.
  written_ += bytes.size();
}

void TFileReplacement::Commit() {
  if (temp_->Fd() < 0) Fail("Datei ist geschlossen");
  // Sync, close, then rename: renaming before the data is on the disk could leave the target
  // naming an incomplete file.
  if (!temp_->Sync()) Fail("Schreibfehler beim Sichern");
  if (!temp_->Close()) Fail("Schreibfehler beim Schließen");
  if (!temp_->Rename()) Fail("Umbenennen fehlgeschlagen");
}

std::string TFileReplacement::Release() {
  if (temp_->Fd() < 0) Fail("Datei ist geschlossen");
  if (!temp_->Release()) Fail("Schreibfehler beim Schließen");
  return temp_->Path();
}

void TFileReplacement::Fail(const std::string& what) {
  const int error = errno;
  const std::string reason = error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
  // The message names the temporary file once it has a path, otherwise the resolved target; errno
  // 0 adds no reason text.
  throw EFileReplace(what + ": " + (temp_ && !temp_->Path().empty() ? temp_->Path() : target_) + reason, error);
}
