#pragma once
// Test doubles for the player: a scripted engine whose position runs on the
// test clock, a playlist and a visual player that record what they are told.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/playback/enginefades.h"
#include "core/playback/playsound.h"
#include "core/playback/playsoundcontainer.h"
#include "platform/component.h"
#include "platform/testruntime.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"

namespace playbacktest {

// What the scripted engines share with the test: lengths per file, open
// failures per engine kind, and a log of calls ("FMOD open a.mp3", ...).
struct TEngineScript {
  std::map<std::string, std::uint32_t> lengths;  // by file name; default 60000
  // A length the engine reports instead of the one it plays (an estimate).
  std::map<std::string, std::uint32_t> reportedLengths;
  std::map<TEngineKind, std::function<void()>> failOpen;
  std::vector<std::string> log;
  bool fmodFades = true;  // the FMOD slot's engine can fade
  int live = 0;           // engines not yet destroyed
};

class TScriptedEngine : public TPlaySoundContainer {
public:
  TScriptedEngine(TPlaySound& owner, TEngineKind kind, TEngineScript& script);
  ~TScriptedEngine() override;

  void Open() override;
  void Close() override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  std::uint32_t GetPosition() override;
  void SetPosition(std::uint32_t position) override;
  std::uint32_t GetLength() override { return status_ == TPSStatus::psClosed ? 0 : reportedLength_; }
  TPSStatus GetStatus() override;
  TEngineFades* Fades() override { return fades_.get(); }

  std::optional<TEngineKind> Kind() const override { return kind_; }
  int Volume() const { return volume_; }

private:
  void Log(const std::string& what);
  // Moves the position on to now; at the end of the song the engine stops.
  void Advance();

  TRuntime& runtime_;
  TEngineKind kind_;
  TEngineScript& script_;
  std::unique_ptr<TEngineFades> fades_;
  TPSStatus status_ = TPSStatus::psClosed;
  std::uint32_t length_ = 0;
  std::uint32_t reportedLength_ = 0;
  std::uint32_t position_ = 0;
  std::uint64_t since_ = 0;  // tick of the last Advance while playing
  int volume_ = 100;
};

// Registers scripted engines for all four kinds.
void InstallScriptedEngines(TPlaySound& ps, TEngineScript& script);

class TFakePlayList : public TComponent, public TPlayListLink {
public:
  TComponent& PeerComponent() override { return *this; }
  void SetPlaySoundRef(TPlaySound* ps) override { playSound = ps; }
  std::string CurrentEntry() const override { return current; }
  void Next() override;
  void NextCrossover() override;
  bool PlayNext(bool crossover, bool checkOnly, bool askForMedium, bool fallback) override;
  bool PlayPrevious(bool crossover, bool checkOnly, bool askForMedium, bool fallback) override;
  void RefreshVisual() override { ++refreshes; }

  TPlaySound* playSound = nullptr;
  std::string current;
  std::vector<std::string> queue;  // files Next / NextCrossover play, in order
  std::vector<std::string> calls;
  int refreshes = 0;
  bool crossoverResult = false;
};

class TFakeVis : public TVisPlaySoundLink {
public:
  TCrossover Crossover() const override { return mode; }
  void SetCrossover(TCrossover m) override { mode = m; }
  void ShowNoFile() override { calls.push_back("nofile"); }
  void ShowTitle(const std::string& f) override { calls.push_back("title " + f); }
  void ShowPosition(std::uint32_t pos, std::uint32_t len) override {
    lastPos = pos;
    lastLen = len;
  }
  void Refresh() override { ++refreshes; }
  void PlaySoundGone() override { gone = true; }

  TCrossover mode = TCrossover::coAutoChange;
  std::vector<std::string> calls;
  std::uint32_t lastPos = 0, lastLen = 0;
  int refreshes = 0;
  bool gone = false;
};

// A player on the test clock with scripted engines and a few song files.
struct TPlayerFixture {
  TPlayerFixture();
  ~TPlayerFixture();
  std::string File(const std::string& name);  // creates the (empty) file

  testsupport::TempDir dir;
  TTestRuntime runtime;
  TScriptedMessages messages;
  TEngineScript script;
  std::unique_ptr<TPlaySound> ps;
};

}  // namespace playbacktest
