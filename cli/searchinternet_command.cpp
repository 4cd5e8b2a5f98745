// melvox-cli search-internet TEXT [--server URL]: asks the music-search web
// server (the setting "INetSearchServer" unless --server names one) and prints
// one "Artist<TAB>Titel<TAB>Kennung" line per result.

#include <cstdio>

#include "cli/commands.h"
#include "core/database/databasesettings.h"
#include "internet/internetsearch.h"
#include "platform/loopruntime.h"
#include "cli/consolemessages.h"
#include "toolsapi/rwreg.h"

// TEXT (non-empty) and --server URL may come in either order. A second text, an empty argument, or
// --server without a value prints the usage and returns 2.
int RunSearchInternetCommand(const TArgs& args) {
  std::string text, server;
  bool haveServer = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--server" && i + 1 < args.size()) {
      server = args[++i];
      haveServer = true;
    } else if (text.empty() && !args[i].empty()) {
      text = args[i];
    } else {
      std::fprintf(stderr, "Aufruf: melvox-cli search-internet TEXT [--server URL]\n");
      return 2;
    }
  }
  if (text.empty()) {
    std::fprintf(stderr, "Aufruf: melvox-cli search-internet TEXT [--server URL]\n");
    return 2;
  }
  bool debug = false;
  {
    // A --server from the command line takes precedence over the stored setting. The debug flag
    // always comes from the settings.
    const TRWReg settings(kMelvoxSettingsKey);
    if (!haveServer) server = settings.R2(kINetSearchServerValue, std::string());
    debug = settings.R2(kINetSearchDebugValue, false);
  }
  TLoopRuntime runtime;
  TConsoleMessages messages(TConsoleAnswers{});
  std::vector<TINetSearchRow> rows;
  std::string reason;
  if (!RunInternetSearch(runtime, messages, server, text, debug, rows, &reason)) {
    // The kSearchNoServer reason is not printed here, but the exit code is still 1; other reasons
    // are printed.
    if (!reason.empty() && reason != kSearchNoServer) std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  for (const auto& r : rows) std::printf("%s\t%s\t%s\n", r.Artist.c_str(), r.Title.c_str(), r.Id.c_str());
  return 0;
}
