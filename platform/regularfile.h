#pragma once
// Opening a file that has to be a regular file (a song, say) without ever
// blocking: a FIFO without a writer or a device would hold open() or read()
// for ever. The file is opened non-blocking, its type checked on the open
// descriptor, and only then is blocking mode restored.

#include <string>

enum class TRegularFileCheck {
  Regular,
  Missing,     // no such file (or a dangling link)
  NotRegular,  // a folder, FIFO, socket or device
  NoAccess     // the system refused the open (rights)
};

// Opens `path` with `flags` (O_RDONLY or O_RDWR; close-on-exec and no
// controlling terminal are added). Returns the descriptor, or -1 with `check`
// saying why (errno set).
int OpenRegularFile(const std::string& path, int flags, TRegularFileCheck& check);

// Only the check: opens and closes the file.
TRegularFileCheck CheckRegularFile(const std::string& path);
