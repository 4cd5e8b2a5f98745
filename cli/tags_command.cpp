#include <cstdio>

#include "cli/commands.h"

int RunTagsCommand(const TArgs&) {
  std::fprintf(stderr, "Befehl \"tags\" ist noch nicht eingebaut.\n");
  return 1;
}
