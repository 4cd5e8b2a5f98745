// The "Song" commands that hand songs over: to the playlist (and play them) or
// to the desktop's program for their file type.

#include "core/database/bulkcommands.h"
#include "core/database/musicdatabase.h"
#include "platform/shell.h"

int TMusicDatabase::EnqueueSongs(int selection) {
  const std::vector<std::string> keys = SelectedKeys(selection);
  if (keys.empty()) return 0;
  if (songQueue_ == nullptr) throw EMusicDatabaseException(kNoSongQueue);
  return RunBulk(keys, keys.size() > 1, selection == kSelectAll ? kEnqueueAllProgress : kEnqueueMarkedProgress,
                 [&](const std::string& key) {
                   const int index = IndexOfFile(key);
                   return index >= 0 && songQueue_ != nullptr && songQueue_->EnqueueSong(index) >= 0;
                 });
}

// The songs go into the playlist one after another and the first of them
// plays: playing each in turn would leave only the last one playing.
int TMusicDatabase::PlaySongs(int selection) {
  const std::vector<std::string> keys = SelectedKeys(selection);
  if (keys.empty()) return 0;
  if (songQueue_ == nullptr) throw EMusicDatabaseException(kNoSongQueue);
  int first = -1;
  const int queued = RunBulk(keys, keys.size() > 1, selection == kSelectAll ? kPlayAllProgress : kPlayMarkedProgress,
                             [&](const std::string& key) {
                               const int index = IndexOfFile(key);
                               if (index < 0 || songQueue_ == nullptr) return false;
                               const int entry = songQueue_->EnqueueSong(index);
                               if (first < 0) first = entry;
                               return entry >= 0;
                             });
  if (first >= 0 && songQueue_ != nullptr) songQueue_->PlayQueued(first);
  return queued;
}

int TMusicDatabase::OpenSongsExternally(int selection) {
  const std::vector<std::string> keys = SelectedKeys(selection);
  return RunBulk(keys, keys.size() > 1, selection == kSelectAll ? kOpenAllProgress : kOpenMarkedProgress,
                 [&](const std::string& key) {
                   std::string path;
                   if (!ResolveKey(key, true, path) || path.empty()) return false;
                   const bool opened = shellOpen_ ? shellOpen_(path) : OpenWithDefaultProgram(path);
                   if (!opened) messages_.ErrMessage(OpenFailedText(path));
                   return opened;
                 });
}
