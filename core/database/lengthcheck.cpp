// The length and format check of the database's "Extras" menu.

#include "core/database/lengthcheck.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/database/filemove.h"
#include "core/database/musicdatabase.h"
#include "metadata/readid3tag.h"
#include "platform/mpvclient.h"
#include "toolsapi/folders.h"
#include "toolsapi/volume.h"

namespace {

namespace fs = std::filesystem;

// Errors such as a missing folder give false instead of throwing, so the check simply skips the
// song.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The channel mode for a channel count. A two-channel song keeps the stereo
// kind its header gave (joint stereo, two independent channels).
std::uint8_t ChannelModeForCount(int channels, std::uint8_t old) {
  // Counts 1, 2, 4, 6 and 8 map to fixed modes, and any other count keeps the old one: two
  // channels with old mode 3 stay 3, while two channels with old mode 0 become 2.
  switch (channels) {
    case 1: return 1;
    case 2: return (old == 2 || old == 3 || old == 4) ? old : 2;
    case 4: return 5;
    case 6: return 6;
    case 8: return 7;
    default: return old;
  }
}

// Copies `path` into the bad-files folder of its filesystem, or of the data
// folder; never overwrites a file there. False when both fail.
bool CopyToBadFiles(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // The root of the system's own filesystem is no place for user files.
  std::string root = GetMountPoint(path);
  if (root == "/") root.clear();
  if (!root.empty() && root.back() != '/') root += '/';
  // The medium's root is tried first, then the data folder. An empty base is skipped. A failure to
  // create the folder, find a free name, copy or rename moves on to the next base.
  for (const std::string& base : {root, GetDataDir()}) {
    if (base.empty()) continue;
    std::error_code ec;
    const fs::path folder = fs::path(base) / kBadFilesFolder;
    fs::create_directories(folder, ec);
    if (ec) continue;
    const std::string target = FreeFileName((folder / name).string());
    if (target.empty()) continue;
    // Copied beside the target and renamed, so no half file carries the name.
    const std::string temp = (folder / ("." + name + ".kopie~" + std::to_string(::getpid()))).string();
    fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, target, ec);
    if (!ec) return true;
    fs::remove(temp, ec);
  }
  return false;
}

// Set by tests on a loaded machine; 0: kLengthCheckFindAttempts.
std::atomic<int> findAttemptsOverride{0};

// The separate player of the check: found on its socket or started there.
class TCheckPlayer {
public:
  // Connects to a player already listening on the check's socket. Otherwise it starts one with
  // null audio output ahead of the configured arguments and polls the socket findAttempts times;
  // for example, 21 polls 100 ms apart wait about 2.1 s. A started player that is never found is
  // quit before throwing, because a throwing constructor never reaches the destructor.
  TCheckPlayer(const std::string& program, const std::vector<std::string>& args, int findAttempts)
      : client_(PlayerSocketPath(kLengthCheckPlayerClass)) {
    if (client_.Connect()) return;
    // Nothing of it is to be heard.
    std::vector<std::string> all{"--ao=null"};
    all.insert(all.end(), args.begin(), args.end());
    if (client_.StartPlayer(program, all) != TPlayerStartError::psOk)
      throw EMusicDatabaseException(kLengthCheckStartFailed);
    for (int i = 0; i < findAttempts; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLengthCheckFindIntervalMs));
      if (client_.Connect()) return;
    }
    client_.QuitStartedPlayer(0);
    throw EMusicDatabaseException(kLengthCheckPlayerNotFound);
  }
  // Closed also after an error.
  ~TCheckPlayer() {
    // A player this object started is quit; one that was found already running is only stopped.
    if (client_.StartedPid() != 0) {
      client_.QuitStartedPlayer();
    } else {
      client_.Command({"stop"});
    }
  }
  TCheckPlayer(const TCheckPlayer&) = delete;
  TCheckPlayer& operator=(const TCheckPlayer&) = delete;

  // Measures one file into `tag`; false when the player cannot play it.
  bool Measure(const std::string& path, TID3Tag& tag) {
    // Old events are cleared first, so a file-loaded event from an earlier file cannot end the
    // wait of up to 10000 ms.
    client_.ClearEvents();
    if (!client_.Command({"loadfile", path, "replace"}) || !client_.WaitEvent("file-loaded", 10000)) return false;
    double seconds = client_.GetNumber("duration").value_or(0);
    if (!(seconds > 0)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLengthCheckReaskMs));
      seconds = client_.GetNumber("duration").value_or(0);
    }
    // NaN fails the > test and infinity fails the isfinite test, and both give 0. The length is
    // then rounded and capped to 16 bits, so 245.6 gives 246 and 70000 gives 65535.
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
    tag.Length = static_cast<std::uint16_t>(std::min(65535.0, std::round(seconds)));
    if (const auto rate = client_.GetNumber("audio-params/samplerate"); rate && *rate > 0 && *rate <= 65535)
      tag.SampleRate = static_cast<std::uint16_t>(*rate);
    // Bit/s become kbit/s, so 320000 gives 320. A missing or out-of-range value keeps the record's
    // bitrate, just as for sample rate and channels.
    if (const auto bits = client_.GetNumber("audio-bitrate"); bits && *bits > 0 && *bits < 65535000)
      tag.Bitrate = static_cast<std::uint16_t>(std::lround(*bits / 1000.0));
    if (const auto channels = client_.GetNumber("audio-params/channel-count"); channels)
      tag.ChannelMode = ChannelModeForCount(static_cast<int>(*channels), tag.ChannelMode);
    client_.Command({"stop"});
    return true;
  }

private:
  TMpvClient client_;
};

}  // namespace

void SetLengthCheckFindAttempts(int attempts) { findAttemptsOverride = attempts; }

// -1 takes every song; -2 takes the list view's selected rows not yet flagged as checked; an
// in-range index takes that song alone. Any other value, or -2 without a list view, gives no keys
// and returns 0.
int TMusicDatabase::CheckLengthAndFormat(int selection) {
  std::vector<std::string> keys;
  if (selection == -1) {
    for (int i = 0; i < Count(); ++i) keys.push_back(Songs(i).FileName);
  } else if (selection == -2) {
    if (songListView_ == nullptr) return 0;
    for (int i = 0; i < Count(); ++i)
      if (songListView_->IsSelected(i) && (Songs(i).Flags & kFlagLengthChecked) == 0) keys.push_back(Songs(i).FileName);
  } else if (selection >= 0 && selection < Count()) {
    keys.push_back(Songs(selection).FileName);
  }
  return CheckLengthOfKeys(keys, selection < 0, selection == -1 ? kLengthCheckAllCaption : kLengthCheckMarkedCaption);
}

int TMusicDatabase::CheckLengthAndFormatOf(const std::vector<std::string>& keys) {
  return CheckLengthOfKeys(keys, keys.size() > 1, kLengthCheckMarkedCaption);
}

int TMusicDatabase::CheckLengthOfKeys(const std::vector<std::string>& keys, bool bulk, const char* caption) {
  if (keys.empty()) return 0;
  CheckBusy();

  std::unique_ptr<TCheckPlayer> player;
  // The player is made before progress opens, so a failed start or find throws without leaving a
  // progress display open.
  if (useWinAmpForLenCheck_) player = std::make_unique<TCheckPlayer>(
        lengthCheckProgram_, lengthCheckArgs_, findAttemptsOverride > 0 ? findAttemptsOverride.load() : kLengthCheckFindAttempts);

  if (bulk) StartProgress(caption, true);
  int handled = 0;
  try {
    const int n = static_cast<int>(keys.size());
    for (int k = 0; k < n; ++k) {
      // A cancel in the progress display ends the loop; songs handled so far keep their updates.
      if (bulk && Progress(k, n, 0, 0, true, true, "", 0)) break;
      const int index = IndexOfFile(keys[k]);
      // Keys no longer in the database, and files that are missing or cannot be resolved, are
      // skipped and not counted.
      if (index < 0) continue;
      std::string path;
      ResolveKey(keys[k], false, path);
      if (path.empty() || !FileExists(path)) continue;
      TID3Tag tag = Songs(index);
      if (player) {
        if (!player->Measure(path, tag)) continue;
      } else {
        TID3Tag read;
        TReadID3TagOptions options;
        options.FullScan = true;
        ReadID3Tag(path, read, options);
        // Only values the full scan actually found replace the record's; zero or empty readings
        // keep the old ones.
        if (read.Length > 0) tag.Length = read.Length;
        if (read.Bitrate > 0) tag.Bitrate = read.Bitrate;
        if (read.SampleRate > 0) tag.SampleRate = read.SampleRate;
        if (read.ChannelMode > 0) tag.ChannelMode = read.ChannelMode;
        if (!read.FormatText.empty()) tag.FormatText = read.FormatText;
        // A file the playability test rejects is copied to the bad-files folder, and the user is
        // told only when that copy fails too.
        if (playableTest_ != nullptr && !playableTest_->CanPlayFile(path) && !CopyToBadFiles(path))
          messages_.ErrMessage("Die Datei " + path + " kann weder abgespielt noch kopiert werden");
      }
      // The flag is set even when no value changed, so the -2 selection skips the song next time.
      tag.Flags |= kFlagLengthChecked;
      UpdateMP3(keys[k], index, false, tag);
      ++handled;
    }
  } catch (...) {
    if (bulk) EndProgress(true);
    throw;
  }
  if (bulk) EndProgress(true);
  SaveIfAutoSaveAll();
  return handled;
}
