#include "playlist/playlisttestutil.h"

#include <algorithm>
#include <filesystem>

namespace playlisttest {

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TClockEngine::TClockEngine(TPlaySound& owner, std::vector<std::string>& opened, std::uint32_t length, bool fades)
    : TPlaySoundContainer(&owner), runtime_(owner.Runtime()), opened_(opened), length_(length) {
  if (fades) fades_ = std::make_unique<TEngineFades>(runtime_, [](int) {}, [this] { Stop(); });
}

TClockEngine::~TClockEngine() {
  BeginDestruction();
  Close();
}

void TClockEngine::Open() {
  opened_.push_back(BaseName(fileName_));
  position_ = 0;
  status_ = TPSStatus::psStopped;
}

void TClockEngine::Advance() {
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

void TClockEngine::Play() {
  Advance();
  if (status_ == TPSStatus::psStopped || status_ == TPSStatus::psPaused) {
    status_ = TPSStatus::psPlaying;
    since_ = runtime_.TickCount();
  }
}

void TClockEngine::Stop() {
  if (status_ == TPSStatus::psClosed) return;
  status_ = TPSStatus::psStopped;
  position_ = 0;
}

void TClockEngine::Pause() {
  Advance();
  if (status_ == TPSStatus::psPlaying) status_ = TPSStatus::psPaused;
}

std::uint32_t TClockEngine::GetPosition() {
  Advance();
  return position_;
}

void TClockEngine::SetPosition(std::uint32_t position) {
  Advance();
  position_ = std::min(position, length_);
  since_ = runtime_.TickCount();
}

TPSStatus TClockEngine::GetStatus() {
  Advance();
  return status_;
}

TPlayListFixture::TPlayListFixture(std::uint32_t songMs, bool fades)
    : ps(std::make_unique<TPlaySound>(nullptr, runtime, messages)),
      list(std::make_unique<TPlayList>(nullptr, messages)) {
  for (TEngineKind kind : {TEngineKind::ekFMOD, TEngineKind::ekOndix, TEngineKind::ekMCI, TEngineKind::ekWinAmp}) {
    ps->SetEngineFactory(kind, [this, songMs, fades, kind](TPlaySound& owner) {
      return new TClockEngine(owner, opened, songMs, fades && kind == TEngineKind::ekFMOD);
    });
  }
  list->SetPlaySound(ps.get());
}

TPlayListFixture::~TPlayListFixture() {
  list.reset();
  ps.reset();
}

std::string TPlayListFixture::File(const std::string& name) {
  const std::string path = dir.File(name);
  if (!std::filesystem::exists(path)) testsupport::WriteText(path, "");
  return path;
}

void TPlayListFixture::AddFiles(const std::vector<std::string>& names) {
  for (const auto& name : names) list->AddFile(File(name));
}

std::vector<std::string> TPlayListFixture::Played() const { return opened; }

std::vector<std::string> TPlayListFixture::HistoryNames() const {
  std::vector<std::string> names;
  for (const auto& key : list->History().Items()) names.push_back(BaseName(key));
  return names;
}

int TPlayListFixture::AllPlayedMessages() const {
  const auto texts = messages.Texts(TMessageCallKind::mcShow);
  return static_cast<int>(std::count(texts.begin(), texts.end(),
                                     "Es wurden alle in der PlayList enthaltenen Lieder abgespielt."));
}

}  // namespace playlisttest
