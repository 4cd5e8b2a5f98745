#pragma once
// A playlist wired to a player on the test clock. The player's engines are
// test engines whose position runs on that clock; each records the files it
// opens, so a test reads the order in which songs were played.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/database/mediaprobe.h"
#include "core/playback/enginefades.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "platform/testruntime.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"

namespace playlisttest {

// A system without removable media: CD keys never resolve.
class TNoMedia final : public TMediaProbe {
public:
  std::vector<std::string> MountPoints() override { return {"/"}; }
  bool IsRemovable(const std::string&) override { return false; }
  std::uint32_t Serial(const std::string&) override { return 0; }
  std::vector<std::string> ExpectedMountPoints() override { return {}; }
};

class TClockEngine : public TPlaySoundContainer {
public:
  TClockEngine(TPlaySound& owner, std::vector<std::string>& opened, std::uint32_t length, bool fades);
  ~TClockEngine() override;
  void Open() override;
  void Close() override { status_ = TPSStatus::psClosed; }
  void Play() override;
  void Stop() override;
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override { return status_ == TPSStatus::psClosed ? 0 : length_; }
  TPSStatus GetStatus() override;
  TEngineFades* Fades() override { return fades_.get(); }

private:
  void Advance();
  TRuntime& runtime_;
  std::vector<std::string>& opened_;
  std::unique_ptr<TEngineFades> fades_;
  TPSStatus status_ = TPSStatus::psClosed;
  std::uint32_t length_;
  std::uint32_t position_ = 0;
  std::uint64_t since_ = 0;
};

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
  std::vector<std::string> opened;
  std::unique_ptr<TPlaySound> ps;
  std::unique_ptr<TPlayList> list;
};

std::string BaseName(const std::string& path);

}  // namespace playlisttest
