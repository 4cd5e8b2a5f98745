#pragma once
// TPlayList: the play queue. An ordered list of entries (a key with an
// optional owned song record), the play order that chooses the next entry,
// the History of played keys (most recent first, item 0 playing now) so that
// every entry plays once per pass, the ForwardQueue of keys to replay after
// stepping back, and the playlist files (playlistfiles.h).
//
// Keys are database keys (a path, or a CD key) for songs from the database,
// else full paths; with a database attached they are resolved through its
// ResolveKey. The player calls Next at the end of a song and NextCrossover
// when a crossover starts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/database/databasetypes.h"
#include "core/database/optionsclient.h"
#include "core/database/songqueuelink.h"
#include "core/playback/playsoundlinks.h"
#include "core/playlist/keylist.h"
#include "core/playlist/playlisttypes.h"
#include "metadata/id3tag.h"
#include "platform/component.h"
#include "toolsapi/menuex.h"
#include "platform/fileidentity.h"
#include "toolsapi/messages.h"

class TMusicDatabase;
class TPlaySound;
class TStream;

// The playlist menu's command numbers.
enum TPlayListCommand : int {
  plcNew = 101, plcOpen = 102, plcSave = 103, plcSaveAs = 104, plcSaveLinks = 105,
  plcRemoveMarked = 201, plcMarkSong = 202, plcRemoveUnavailable = 203
};

class TPlayList : public TComponent, public TPlayListLink, public TOptionsClient, public TSongQueueLink {
public:
  TPlayList(TComponent* owner, TMessageFunctions& messages);
  ~TPlayList() override;

  // ---- Entries
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Entry(int index) const;
  // The entry's owned record, or null.
  const TID3Tag* EntryRecord(int index) const;
  // Position of `key` (exact match, first hit) or -1; an empty key stands for CurrentEntry.
  int IndexOfEntry(const std::string& key) const;
  void InsertFile(int index, const std::string& fileName);
  // Copies the database's song record number `songIndex` in under its key.
  void InsertSong(int index, int songIndex);
  void AddFile(const std::string& fileName) { InsertFile(Count(), fileName); }
  void AddSong(int songIndex) { InsertSong(Count(), songIndex); }
  // The database's song commands (TSongQueueLink): append a song, play an entry.
  int EnqueueSong(int songIndex) override;
  bool PlayQueued(int entry) override;
  void Delete(int index);
  // Empties Entries and ForwardQueue; History stays.
  void Clear();
  void Move(int curIndex, int newIndex);
  // Orders the entries by key, case-insensitively as the user's language sorts.
  void Sort();
  // The entry's record, read from its file once (again with `refresh`); an
  // empty record when the file cannot be resolved.
  void GetEntrySong(int index, bool refresh, TID3Tag& song, bool askForMedium);

  // ---- Playing
  // Plays one entry; false when no file was found for it.
  bool PlayEntry(int index, bool crossover, bool askForMedium, bool fallback, bool addToHistory);
  bool PlayNext(bool crossover, bool checkOnly, bool askForMedium, bool fallback) override;
  bool PlayPrevious(bool crossover, bool checkOnly, bool askForMedium, bool fallback) override;
  void Next() override;
  void NextCrossover() override;
  // Known ahead for the forward queue and the stepping orders.
  std::string NextFile() override;
  // Selects the entry's song in the database's song list; -1: the visual list's focused entry.
  void MarkSong(int index);
  // With a database: deletes every entry whose file cannot be found.
  void RemoveUnavailable();

  TKeyList& History() { return history_; }
  const TKeyList& History() const { return history_; }
  TKeyList& ForwardQueue() { return forwardQueue_; }
  const TKeyList& ForwardQueue() const { return forwardQueue_; }

  // ---- Files (playlistfile.cpp)
  // Clears the list and reads a playlist of any format; relative names get the
  // current folder in front.
  void LoadFromStream(TStream& stream);
  // Writes the format of the extension (atomically, under the file's lock) and
  // stores the name. When the file loaded or last saved under that name was
  // changed on disk by another program, the user chooses as for the database:
  // our list goes to a copy beside it (LastSideCopy) or replaces it (the changed
  // file becomes the copy).
  void SaveToFile(const std::string& fileName);
  const std::string& LastSideCopy() const { return lastSideCopy_; }
  // A folder of symbolic links to the entries' files.
  void SaveAsLinkList(const std::string& folder);
  const std::string& PlayListFileName() const { return playListFileName_; }
  // Loads the file (relative names taken from the file's folder), then stores
  // the name; an empty name is only stored.
  void SetPlayListFileName(const std::string& fileName);

  // ---- Published properties
  TPlayOrder PlayOrder() const { return playOrder_; }
  void SetPlayOrder(TPlayOrder value) { playOrder_ = value; }
  bool Scan() const { return scan_; }
  void SetScan(bool value);
  std::int32_t ScanTime() const { return scanTime_; }
  void SetScanTime(std::int32_t value);
  bool RepeatAll() const { return repeatAll_; }
  void SetRepeatAll(bool value) { repeatAll_ = value; }
  bool CopyMp3sBeforePlay() const { return copyBeforePlay_; }
  void SetCopyMp3sBeforePlay(bool value) { copyBeforePlay_ = value; }
  std::string CurrentEntry() const override { return currentEntry_; }
  void SetCurrentEntry(const std::string& value) { currentEntry_ = value; }
  const std::string& CurrentFile() const { return currentFile_; }

  // ---- Links (mutual: setting one also sets the other side's reference)
  TMusicDatabase* MusicDatabase() const { return musicDatabase_; }
  void SetMusicDatabase(TMusicDatabase* value);
  TPlaySound* PlaySound() const { return playSound_; }
  void SetPlaySound(TPlaySound* value);
  TPlayListPeer* RemoteControl() const { return remoteControl_; }
  void SetRemoteControl(TPlayListPeer* value);
  // Set by the visual list itself.
  TVisPlayListLink* VisPlayList() const { return visPlayList_; }
  void SetVisPlayList(TVisPlayListLink* value) { visPlayList_ = value; }

  // The playlist menu, built on first use.
  TMenuExItem& Menu();
  TMessageFunctions& Messages() const { return messages_; }

  // During OnChange with ctMoved: the old and the new position.
  int MovedFrom() const { return movedFrom_; }
  int MovedTo() const { return movedTo_; }

  // ---- Player and database hooks
  TComponent& PeerComponent() override { return *this; }
  void SetPlaySoundRef(TPlaySound* playSound) override;
  void RefreshVisual() override;
  void ReadOptionsFromReg(TRWReg& reg) override;
  void WriteOptionsToReg(TRWReg& reg) override;

  // ---- Events
  TAllFilesPlayedEvent OnAllFilesPlayed;
  TChangeEvent OnChange;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  struct TEntry {
    std::string Key;
    std::unique_ptr<TID3Tag> Record;
  };

  void CheckIndex(int index) const;
  void FireChange(int index, TChangeType type);
  // The entry's playable path; empty when it cannot be resolved.
  std::string ResolveEntry(int index, bool askForMedium);
  // The path a file is written under (no medium is asked for).
  std::string ResolveForSave(int index);
  // The entry's existing file, found without asking for a medium; empty otherwise.
  std::string ResolveQuietly(int index);
  void ApplyAutoStop();
  // The all-played step; true when the message was shown.
  void AllFilesPlayed();
  bool PlayStepping(int c, int step, bool crossover, bool checkOnly, bool askForMedium, bool fallback);
  bool PlayRandom(int c, bool crossover, bool checkOnly, bool askForMedium, bool fallback);
  std::string CopyBeforePlay(const std::string& file);
  void ReadEntries(TStream& stream, const std::string& folder);
  void MenuClick(TMenuExItem& item);
  void SaveWithDialog(bool askName);

  TMessageFunctions& messages_;
  std::vector<TEntry> entries_;
  TFileIdentity identity_;    // of identityFile_ when loaded or last saved
  std::string identityFile_;
  std::string lastSideCopy_;
  TKeyList history_;
  TKeyList forwardQueue_;
  TPlayOrder playOrder_;
  bool scan_;
  std::int32_t scanTime_;
  bool repeatAll_;
  bool copyBeforePlay_;
  std::string currentEntry_;
  std::string currentFile_;
  std::string playListFileName_;
  int movedFrom_ = -1;
  int movedTo_ = -1;

  TMusicDatabase* musicDatabase_ = nullptr;
  TPlaySound* playSound_ = nullptr;
  TPlayListPeer* remoteControl_ = nullptr;
  TComponent* remoteComponent_ = nullptr;
  TVisPlayListLink* visPlayList_ = nullptr;
  std::unique_ptr<TMenuExItem> menu_;
};
