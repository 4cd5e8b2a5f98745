// CD keys: finding the medium of a song on a CD or removable medium.

#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"

#include <unistd.h>

namespace {

// Questions for the medium before ResolveKey gives up (a front that answers
// every question alike must not keep it asking for ever).
constexpr int kMaxMediumQuestions = 16;

// The last choice of the medium question: a folder chosen in a dialog.
constexpr const char* kOtherMedium = "Andere…";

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

bool TMusicDatabase::ResolveKey(const std::string& key, bool askForMedium, std::string& path, bool useCache) {
  path = key;
  if (key.empty() || !IsCDKey(key)) return !key.empty();
  if (useCache) {
    const int index = IndexOfFile(key);
    std::string copy;
    if (index >= 0 && GetCachePath(Songs(index), copy) && ::access(copy.c_str(), R_OK) == 0) {
      path = copy;
      return true;
    }
  }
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
    // The mounted media, and a folder of the user's choice (a medium the probe does not see).
    std::vector<std::string> choices = removable;
    choices.push_back(kOtherMedium);
    const std::string caption = DisplayPath(key.substr(0, kCDKeyPrefixLength));
    if (!messages_.ChooseItem(caption, "Bitte legen Sie die passende CD ins CD-Laufwerk:", choices, choice)) break;
    if (choice >= 0 && static_cast<std::size_t>(choice) < removable.size()) {
      cdDrive_ = removable[choice];
    } else if (choice == static_cast<int>(removable.size())) {
      std::string folder = cdDrive_;
      if (!messages_.SelectDirectoryEx(caption, folder, "Bitte legen Sie die passende CD ins CD-Laufwerk:")) break;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (!folder.empty()) cdDrive_ = folder;
    }
    probeMedia();
  }
  path.clear();
  return false;
}
