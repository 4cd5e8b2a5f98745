#pragma once
// A playlist wired to a player on the test clock. The player's engines are
// clock engines (support/clockengine.h); their script records the files they
// open, so a test reads the order in which songs were played.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "platform/testruntime.h"
#include "support/clockengine.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"

namespace playlisttest {

struct TPlayListFixture {
  // Songs of `songMs` each; with `fades` the engines can cross-fade.
  explicit TPlayListFixture(std::uint32_t songMs = 60000, bool fades = false);
  ~TPlayListFixture();

  // Creates the (empty) song file and returns its path.
  std::string File(const std::string& name);
  // Adds files named `names` (created) as plain entries.
  void AddFiles(const std::vector<std::string>& names);
  // The file names (without folder) the engines opened, in order.
  std::vector<std::string> Played() const;
  // The names of the entries in History, most recent first.
  std::vector<std::string> HistoryNames() const;
  // How often the all-played message was shown.
  int AllPlayedMessages() const;

  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  testsupport::TEngineScript script;
  std::vector<std::string>& opened = script.opened;
  std::unique_ptr<TPlaySound> ps;
  std::unique_ptr<TPlayList> list;
};

std::string BaseName(const std::string& path);

}  // namespace playlisttest
