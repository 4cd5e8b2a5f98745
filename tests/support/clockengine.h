#pragma once
// A player engine whose position runs on the runtime's clock (the test clock
// in the suites), so that song ends, fades and crossovers happen when a test
// advances the clock. The script it shares with the test sets the song lengths
// and open failures and records every call and every opened file.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/playback/enginefades.h"
#include "core/playback/playsound.h"
#include "core/playback/playsoundcontainer.h"

namespace testsupport {

struct TEngineScript {
  std::map<std::string, std::uint32_t> lengths;  // by file name (without folder)
  std::uint32_t defaultLength = 60000;           // for files not in `lengths`
  // A length the engine reports instead of the one it plays (an estimate).
  std::map<std::string, std::uint32_t> reportedLengths;
  std::map<TEngineKind, std::function<void()>> failOpen;  // runs in Open, may throw
  std::vector<std::string> log;     // "FMOD open a.mp3", "Ondix free", ...
  std::vector<std::string> opened;  // file names (without folder) in the order opened
  bool fmodFades = true;            // the FMOD slot's engine can fade
  int live = 0;                     // engines not yet destroyed
};

class TClockEngine : public TPlaySoundContainer {
public:
  TClockEngine(TPlaySound& owner, TEngineKind kind, TEngineScript& script)
      : TPlaySoundContainer(&owner), runtime_(owner.Runtime()), kind_(kind), script_(script) {
    ++script_.live;
    if (kind == TEngineKind::ekFMOD && script.fmodFades) {
      fades_ = std::make_unique<TEngineFades>(runtime_, [this](int p) { volume_ = p; }, [this] { Stop(); });
    }
  }
  ~TClockEngine() override {
    BeginDestruction();
    Close();
    Log("free");
    --script_.live;
  }

  void Open() override {
    Log("open");
    const std::string name = std::filesystem::path(fileName_).filename().string();
    script_.opened.push_back(name);
    if (auto it = script_.failOpen.find(kind_); it != script_.failOpen.end()) it->second();
    auto it = script_.lengths.find(name);
    length_ = it != script_.lengths.end() ? it->second : script_.defaultLength;
    auto reported = script_.reportedLengths.find(name);
    reportedLength_ = reported != script_.reportedLengths.end() ? reported->second : length_;
    position_ = 0;
    status_ = TPSStatus::psStopped;
  }
  void Close() override {
    if (status_ == TPSStatus::psClosed) return;
    Log("close");
    status_ = TPSStatus::psClosed;
  }
  void Play() override {
    Log("play");
    Advance();
    if (status_ == TPSStatus::psStopped || status_ == TPSStatus::psPaused) {
      status_ = TPSStatus::psPlaying;
      since_ = runtime_.TickCount();
    }
  }
  void Stop() override {
    Log("stop");
    if (status_ == TPSStatus::psClosed) return;
    status_ = TPSStatus::psStopped;
    position_ = 0;
    if (fades_) fades_->Cancel();
  }
  // Pauses a playing song and resumes a paused one.
  void Pause() override {
    Log("pause");
    Advance();
    if (status_ == TPSStatus::psPlaying) {
      status_ = TPSStatus::psPaused;
    } else if (status_ == TPSStatus::psPaused) {
      status_ = TPSStatus::psPlaying;
      since_ = runtime_.TickCount();
    }
  }
  // Like the plug-in, the position never passes the reported length.
  std::uint32_t GetPosition() override {
    Advance();
    return status_ == TPSStatus::psClosed ? 0 : std::min(position_, reportedLength_);
  }
  void SetPosition(std::uint32_t position) override {
    Advance();
    if (status_ == TPSStatus::psClosed) return;
    position_ = std::min(position, length_);
    since_ = runtime_.TickCount();
  }
  std::uint32_t GetLength() override { return status_ == TPSStatus::psClosed ? 0 : reportedLength_; }
  TPSStatus GetStatus() override {
    Advance();
    return status_;
  }
  TEngineFades* Fades() override { return fades_.get(); }
  std::optional<TEngineKind> Kind() const override { return kind_; }

  int Volume() const { return volume_; }

private:
  void Log(const std::string& what) {
    script_.log.push_back(std::string(EngineKindName(kind_)) + " " + what +
                          (fileName_.empty() ? "" : " " + std::filesystem::path(fileName_).filename().string()));
  }
  // Moves the position on to now; at the end of the song the engine stops.
  void Advance() {
    if (status_ != TPSStatus::psPlaying) return;
    const std::uint64_t now = runtime_.TickCount();
    const std::uint64_t pos = position_ + (now - since_);
    since_ = now;
    if (pos >= length_) {
      position_ = 0;
      status_ = TPSStatus::psStopped;
    } else {
      position_ = static_cast<std::uint32_t>(pos);
    }
  }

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

// Registers clock engines for all four kinds.
inline void InstallClockEngines(TPlaySound& ps, TEngineScript& script) {
  for (TEngineKind kind : {TEngineKind::ekFMOD, TEngineKind::ekOndix, TEngineKind::ekMCI, TEngineKind::ekWinAmp}) {
    ps.SetEngineFactory(kind, [kind, &script](TPlaySound& owner) { return new TClockEngine(owner, kind, script); });
  }
}

}  // namespace testsupport
