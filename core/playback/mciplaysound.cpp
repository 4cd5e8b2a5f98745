#include "core/playback/mciplaysound.h"

#include <filesystem>

#include "core/playback/playsound.h"
#include "platform/mci/mcidevice.h"
#include "toolsapi/rwreg.h"

namespace {

constexpr const char* kOpenPrefix = "Fehler bei mciSendCommand mit MCI_OPEN.\r\n";
constexpr const char* kPlayPrefix = "Fehler bei mciSendCommand mit MCI_PLAY:\r\n";
constexpr const char* kStopPrefix = "Fehler bei mciSendCommand mit MCI_STOP:\r\n";
constexpr const char* kSeekPrefix = "Fehler bei mciSendCommand mit MCI_SEEK:\r\n";
constexpr const char* kPausePrefix = "Fehler bei mciSendCommand mit MCI_PAUSE:\r\n";
constexpr const char* kStatusPrefix = "Fehler bei mciSendCommand mit MCI_STATUS:\r\n";

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TMCIPlaySound::TMCIPlaySound(TPlaySound& owner)
    : TPlaySoundContainer(&owner), player_(owner), device_(std::make_unique<TMciDevice>(&owner.Runtime())) {}

TMCIPlaySound::~TMCIPlaySound() {
  BeginDestruction();
  Close();
}

std::string TMCIPlaySound::DeviceTypeByExtension(const std::string& upperExt) {
  if (upperExt == ".WAV") return kMciWaveAudio;
  if (upperExt == ".CDA") return kMciCDAudio;
  if (upperExt == ".AVI") return kMciAVIVideo;
  if (upperExt == ".MID" || upperExt == ".MIDI" || upperExt == ".RMI") return kMciSequencer;
  return kMciMPEGVideo;
}

std::string TMCIPlaySound::DeviceTypeFor(const std::string& fileName) {
  const std::string ext = UpperAscii(std::filesystem::path(fileName).extension().string());
  std::string type = kMciNoEntry;
  if (ext.size() > 1) {
    try {
      const TRWReg overrides(kMciExtensionsKey);
      type = overrides.R2(ext.substr(1), kMciNoEntry);
    } catch (const std::exception&) {
      type = kMciNoEntry;  // an unreadable settings file means no override
    }
  }
  return type == kMciNoEntry ? DeviceTypeByExtension(ext) : type;
}

bool TMCIPlaySound::Available() { return TMciDevice::Available(); }

void TMCIPlaySound::Fail(const char* prefix) { throw EMCIException(prefix + device_->ErrorText()); }

void TMCIPlaySound::Open() {
  Close();
  const std::string type = DeviceTypeFor(fileName_);
  if (!device_->Open(fileName_, type)) Fail(kOpenPrefix);
  deviceType_ = type;
}

void TMCIPlaySound::Close() {
  device_->Close();
  deviceType_.clear();
}

void TMCIPlaySound::Play() {
  if (!device_->IsOpen()) return;
  if (!device_->Play()) Fail(kPlayPrefix);
}

void TMCIPlaySound::Stop() {
  if (!device_->IsOpen()) return;
  if (!device_->Stop()) Fail(kStopPrefix);
  if (!device_->Seek(0)) Fail(kSeekPrefix);
}

void TMCIPlaySound::Pause() {
  if (!device_->IsOpen()) return;
  // A paused song resumes: the engine contract's toggle.
  if (device_->Mode() == TMciMode::mmPause) {
    if (!device_->Play()) Fail(kPlayPrefix);
    return;
  }
  if (!device_->Pause()) Fail(kPausePrefix);
}

std::uint32_t TMCIPlaySound::GetPosition() {
  if (!device_->IsOpen()) return 0;
  const auto pos = device_->Position();
  if (!pos) Fail(kStatusPrefix);
  return *pos;
}

void TMCIPlaySound::SetPosition(std::uint32_t position) {
  if (!device_->IsOpen()) return;
  if (!device_->Seek(position)) Fail(kSeekPrefix);
  Play();
}

std::uint32_t TMCIPlaySound::GetLength() {
  if (!device_->IsOpen()) return 0;
  const auto len = device_->Length();
  if (!len) Fail(kStatusPrefix);
  return *len;
}

TPSStatus TMCIPlaySound::GetStatus() {
  if (!device_->IsOpen()) return TPSStatus::psClosed;
  switch (device_->Mode()) {
    case TMciMode::mmStop: return TPSStatus::psStopped;
    case TMciMode::mmPlay: return TPSStatus::psPlaying;
    case TMciMode::mmSeek: return TPSStatus::psSeeking;
    case TMciMode::mmPause: return TPSStatus::psPaused;
    case TMciMode::mmOpen: return TPSStatus::psOpening;
    default: return TPSStatus::psClosed;
  }
}
