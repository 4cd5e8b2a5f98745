#pragma once
// Test doubles for the player: a playlist and a visual player that record
// what they are told; the player fixture runs clock engines on the test clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/playback/playsound.h"
#include "core/playback/playsoundcontainer.h"
#include "platform/component.h"
#include "platform/testruntime.h"
#include "support/clockengine.h"
#include "support/testfiles.h"
#include "testing/scriptedmessages.h"

namespace playbacktest {

using testsupport::InstallClockEngines;
using testsupport::TClockEngine;
using testsupport::TEngineScript;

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

// A player on the test clock with clock engines and a few song files.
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
