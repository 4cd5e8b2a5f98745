// CD keys: finding the medium of a song on a CD or removable medium.

#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"

namespace {

// Questions for the medium before ResolveKey gives up (a front that answers
// every question alike must not keep it asking for ever).
constexpr int kMaxMediumQuestions = 16;

std::string JoinMountPath(const std::string& mountPoint, const std::string& below) {
  if (mountPoint.empty() || mountPoint == "/") return below;
  return mountPoint + below;
}

}  // namespace

void TMusicDatabase::SetMediaProbe(std::unique_ptr<TMediaProbe> probe) {
  mediaProbe_ = probe ? std::move(probe) : std::make_unique<TSystemMediaProbe>();
  cdDrive_.clear();
  lastSerial_ = 0;
}

std::string TMusicDatabase::KeyForFile(const std::string& path) {
  const auto mounts = mediaProbe_->MountPoints();
  const std::string mount = MountPointOf(path, mounts);
  if (mount.empty() || !mediaProbe_->IsRemovable(mount)) return path;
  const std::uint32_t serial = mediaProbe_->Serial(mount);
  if (serial == 0) return path;  // a medium that cannot be told apart keeps its path
  return MakeCDKey(serial, mount == "/" ? path : path.substr(mount.size()));
}

bool TMusicDatabase::ResolveKey(const std::string& key, bool askForMedium, std::string& path, bool /*useCache*/) {
  path = key;
  if (key.empty() || !IsCDKey(key)) return !key.empty();
  std::uint32_t wanted = 0;
  if (!CDKeySerial(key, wanted)) {
    path.clear();
    return false;
  }
  const std::string below = key.size() > kCDKeyPrefixLength ? key.substr(kCDKeyPrefixLength) : "/";
  std::vector<std::string> removable;
  const auto probeMedia = [&] {
    removable.clear();
    for (const auto& m : mediaProbe_->MountPoints())
      if (mediaProbe_->IsRemovable(m)) removable.push_back(m);
  };
  probeMedia();
  if (cdDrive_.empty() && !removable.empty()) cdDrive_ = removable.front();
  for (int question = 0;; ++question) {
    std::uint32_t serial = cdDrive_.empty() ? 0 : mediaProbe_->Serial(cdDrive_);
    if (serial != wanted) {
      // Several media can be mounted at once: the one with the serial becomes the drive.
      for (const auto& m : removable)
        if (m != cdDrive_ && mediaProbe_->Serial(m) == wanted) {
          cdDrive_ = m;
          serial = wanted;
          break;
        }
    }
    if (serial != lastSerial_) {
      lastSerial_ = serial;
      if (songListView_ != nullptr) songListView_->Invalidate();  // CD songs change their look
    }
    if (serial == wanted && !cdDrive_.empty()) {
      path = JoinMountPath(cdDrive_, below);
      return true;
    }
    if (!askForMedium || question >= kMaxMediumQuestions) break;
    int choice = -1;
    for (std::size_t i = 0; i < removable.size(); ++i)
      if (removable[i] == cdDrive_) choice = static_cast<int>(i);
    if (!messages_.ChooseItem(DisplayPath(key.substr(0, kCDKeyPrefixLength)),
                              "Bitte legen Sie die passende CD ins CD-Laufwerk:", removable, choice))
      break;
    if (choice >= 0 && static_cast<std::size_t>(choice) < removable.size()) cdDrive_ = removable[choice];
    probeMedia();
  }
  path.clear();
  return false;
}
