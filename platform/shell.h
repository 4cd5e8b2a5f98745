#pragma once
// Starting programs on their own: the desktop shell's "open" and helpers that
// outlive the caller.

#include <string>
#include <vector>

// Starts `program` (a path, or a name looked up on PATH) with `args` on its
// own: a double fork with standard input and output on /dev/null, so that it is
// never waited for and never left as a zombie. False when it could not be
// executed.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);

// Opens a file with the desktop's default program (xdg-open, detached; the
// program is not waited for). False when it could not be started.
bool OpenWithDefaultProgram(const std::string& file);
