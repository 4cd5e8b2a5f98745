#include <cstdio>

#include "cli/commands.h"

int RunDecodeCommand(const TArgs&) {
  std::fprintf(stderr, "Befehl \"decode\" ist noch nicht eingebaut.\n");
  return 1;
}
