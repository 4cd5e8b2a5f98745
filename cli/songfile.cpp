/*
 * Maps CheckRegularFile's outcomes to true or to a German message on stderr naming the file as
 * `shown`. A missing file is accepted only when the caller allows it.
 */
#include "cli/songfile.h"

#include <cerrno>
#include <cstdio>

#include "platform/regularfile.h"

bool CheckSongFile(const std::string& path, const std::string& shown, bool missingPasses) {
  switch (CheckRegularFile(path)) {
    case TRegularFileCheck::Regular: return true;
    case TRegularFileCheck::Missing:
      if (missingPasses) return true;
      std::fprintf(stderr, "Die Datei %s wurde nicht gefunden.\n", shown.c_str());
      return false;
    case TRegularFileCheck::NotRegular:
      std::fprintf(stderr, "%s ist keine gewöhnliche Datei (Ordner, Gerät oder Pipe).\n", shown.c_str());
      return false;
    case TRegularFileCheck::NoAccess:
      std::fprintf(stderr, "Die Datei %s kann nicht gelesen werden%s.\n", shown.c_str(),
                   errno == EACCES || errno == EPERM ? " (keine Leserechte)" : "");
      return false;
  }
  // Reached only if CheckRegularFile returns a value outside the four cases above.
  return false;
}
