#pragma once
// The desktop shell's "open": hands a file to the user's default program.

#include <string>

// Opens a file with the desktop's default program (xdg-open, detached; the
// program is not waited for). False when it could not be started.
bool OpenWithDefaultProgram(const std::string& file);
