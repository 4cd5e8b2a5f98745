#include "playback/playbacktestutil.h"

#include <algorithm>
#include <filesystem>

namespace playbacktest {

namespace {

const char* KindName(TEngineKind kind) { return EngineKindName(kind); }

}  // namespace

TScriptedEngine::TScriptedEngine(TPlaySound& owner, TEngineKind kind, TEngineScript& script)
    : TPlaySoundContainer(&owner), runtime_(owner.Runtime()), kind_(kind), script_(script) {
  ++script_.live;
  if (kind == TEngineKind::ekFMOD && script.fmodFades) {
    fades_ = std::make_unique<TEngineFades>(runtime_, [this](int p) { volume_ = p; }, [this] { Stop(); });
  }
}

TScriptedEngine::~TScriptedEngine() {
  BeginDestruction();
  Close();
  Log("free");
  --script_.live;
}

void TScriptedEngine::Log(const std::string& what) {
  script_.log.push_back(std::string(KindName(kind_)) + " " + what +
                        (fileName_.empty() ? "" : " " + std::filesystem::path(fileName_).filename().string()));
}

void TScriptedEngine::Open() {
  Log("open");
  if (auto it = script_.failOpen.find(kind_); it != script_.failOpen.end()) it->second();
  auto it = script_.lengths.find(std::filesystem::path(fileName_).filename().string());
  length_ = it != script_.lengths.end() ? it->second : 60000;
  auto reported = script_.reportedLengths.find(std::filesystem::path(fileName_).filename().string());
  reportedLength_ = reported != script_.reportedLengths.end() ? reported->second : length_;
  position_ = 0;
  status_ = TPSStatus::psStopped;
}

void TScriptedEngine::Close() {
  if (status_ == TPSStatus::psClosed) return;
  Log("close");
  status_ = TPSStatus::psClosed;
}

void TScriptedEngine::Advance() {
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

void TScriptedEngine::Play() {
  Log("play");
  if (status_ == TPSStatus::psStopped || status_ == TPSStatus::psPaused) {
    status_ = TPSStatus::psPlaying;
    since_ = runtime_.TickCount();
  }
}

void TScriptedEngine::Pause() {
  Log("pause");
  Advance();
  if (status_ == TPSStatus::psPlaying) {
    status_ = TPSStatus::psPaused;
  } else if (status_ == TPSStatus::psPaused) {
    status_ = TPSStatus::psPlaying;
    since_ = runtime_.TickCount();
  }
}

void TScriptedEngine::Stop() {
  Log("stop");
  if (status_ == TPSStatus::psClosed) return;
  status_ = TPSStatus::psStopped;
  position_ = 0;
  if (fades_) fades_->Cancel();
}

// Like the plug-in, the position never passes the reported length.
std::uint32_t TScriptedEngine::GetPosition() {
  Advance();
  return status_ == TPSStatus::psClosed ? 0 : std::min(position_, reportedLength_);
}

void TScriptedEngine::SetPosition(std::uint32_t position) {
  Advance();
  if (status_ == TPSStatus::psClosed) return;
  position_ = position < length_ ? position : length_;
  since_ = runtime_.TickCount();
}

TPSStatus TScriptedEngine::GetStatus() {
  Advance();
  return status_;
}

void InstallScriptedEngines(TPlaySound& ps, TEngineScript& script) {
  for (TEngineKind kind : {TEngineKind::ekFMOD, TEngineKind::ekOndix, TEngineKind::ekMCI, TEngineKind::ekWinAmp}) {
    ps.SetEngineFactory(kind, [kind, &script](TPlaySound& owner) {
      return new TScriptedEngine(owner, kind, script);
    });
  }
}

void TFakePlayList::Next() {
  calls.push_back("Next");
  if (playSound == nullptr || queue.empty()) return;
  current = queue.front();
  queue.erase(queue.begin());
  playSound->SetFileName(current);
  if (!playSound->AutoPlay()) playSound->Play();
}

void TFakePlayList::NextCrossover() {
  calls.push_back("NextCrossover");
  if (playSound == nullptr || queue.empty()) return;
  crossoverResult = playSound->CrossoverTo(queue.front());
  if (!crossoverResult) return;  // no fallback: the song plays to its end
  current = queue.front();
  queue.erase(queue.begin());
}

bool TFakePlayList::PlayNext(bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  calls.push_back(std::string("PlayNext ") + (crossover ? "1" : "0") + (checkOnly ? "1" : "0") +
                  (askForMedium ? "1" : "0") + (fallback ? "1" : "0"));
  return true;
}

bool TFakePlayList::PlayPrevious(bool crossover, bool checkOnly, bool askForMedium, bool fallback) {
  calls.push_back(std::string("PlayPrevious ") + (crossover ? "1" : "0") + (checkOnly ? "1" : "0") +
                  (askForMedium ? "1" : "0") + (fallback ? "1" : "0"));
  return true;
}

TPlayerFixture::TPlayerFixture() : ps(std::make_unique<TPlaySound>(nullptr, runtime, messages)) {
  InstallScriptedEngines(*ps, script);
}

TPlayerFixture::~TPlayerFixture() { ps.reset(); }

std::string TPlayerFixture::File(const std::string& name) {
  const std::string path = dir.File(name);
  if (!std::filesystem::exists(path)) testsupport::WriteText(path, "");
  return path;
}

}  // namespace playbacktest
