#pragma once
// TMusicDatabase: the song list and everything kept beside it (overview lists,
// folders to rescan, ban list, CD names, sorting and file settings), the
// database file, sorting and searching, and the operation protocol that long
// commands run under.
//
// Single-threaded: everything runs on the main thread. Re-entrancy comes only
// from the message processing in Progress when Asynchronous is set; Busy and
// CheckBusy keep a second operation out.
//
// Not here yet: most of the menu's commands, the song cache and the playlist/player/remote-control
// components (their settings and file links enter through interfaces).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/database/changereport.h"
#include "core/database/databasesettings.h"
#include "core/database/databasetypes.h"
#include "core/database/duplicates.h"
#include "core/database/mediaprobe.h"
#include "core/database/optionsclient.h"
#include "core/database/playerlink.h"
#include "core/database/songqueuelink.h"
#include "core/database/songcache.h"
#include "core/database/songrecord.h"
#include "core/database/stringlist.h"
#include "core/database/viewlinks.h"
#include "metadata/id3tag.h"
#include "platform/component.h"
#include "platform/fileidentity.h"
#include "platform/runtime.h"
#include "toolsapi/menuex.h"
#include "toolsapi/messages.h"
#include "toolsapi/zstreams.h"

class TStream;
class TRWReg;
class TFileLock;
class TBackupImport;
class TWriteJournal;
class TSongReadAhead;
struct TWalkMedia;
struct TReadAheadSong;

// A file whose lower-cased extension + ";" occurs in kMusicExtensions.
bool IsMusicFile(std::string_view fileName);

// The main genres' default folder names for moving files.
std::vector<std::string> DefaultMP3MoveSubDirs();

// "Die Datenbank <file> wird gerade von einem anderen Programm (<holder>) benutzt."
// for a lock held elsewhere (the holder's name when known).
std::string DatabaseInUseText(const std::string& fileName, const TFileLock& lock);

// Version of the database file last read (major, minor).
struct TDatabaseFileVersion {
  int Major = 0;
  int Minor = 0;
};

class TMusicDatabase : public TComponent {
public:
  // The composition root passes the runtime (timers, message loop) and the
  // message functions (boxes, questions, file choosers).
  TMusicDatabase(TComponent* owner, TRuntime& runtime, TMessageFunctions& messages);
  ~TMusicDatabase() override;

  // ---- Song list
  int Count() const { return static_cast<int>(songs_.size()); }
  const TID3Tag& Songs(int index) const { return Record(index).Tag(); }
  const TSongRecord& Record(int index) const;

  bool SameSongFile(const std::string& a, const std::string& b, bool caseSensitive) const;
  // The first song whose key names the file (case-sensitive), or -1.
  int IndexOfFile(const std::string& fileName) const;
  // A CD key as the CD's name + its path; a plain path unchanged. An unknown CD
  // is added to CDNames under its 8 digits.
  std::string DisplayPath(const std::string& key);

  void GetSongTag(int index, TID3Tag& tag, bool readFromFile) const;
  void GetSongTag(const std::string& fileName, TID3Tag& tag, bool readFromFile) const;

  // The add primitive; the new index or -1 (refused while updating, file missing, banned).
  int AddSong(const std::string& fileName, const TID3Tag& tag, bool noModify = false,
              bool noOverview = false, bool overviewOnly = false);
  // Stores an edited record (format part included) under the song's key: the
  // overview lists follow, Modified is set, and with `resort` the song moves to
  // its sorted place (OnChange as for an edit). The files are not touched.
  void ChangeSong(int index, const TID3Tag& tag, bool resort = true);

  // ---- Adding and updating (scanning.cpp)
  // Reads the file's tag and adds it; arguments other than 0 (-1 for flags,
  // 65535 for the preview position) override the tag's values. Index or -1.
  int AddMP3(const std::string& key, int mainGenre = 0, bool noModify = false, bool noOverview = false,
             bool overviewOnly = false, std::int64_t flags = -1, double addTime = 0,
             std::uint32_t playCount = 0, int previewPos = 65535);
  // Adds the files (each line's object is its main genre); on return `files`
  // holds only the added ones, which are also appended to `report` when given.
  int AddMP3s(TDbStringList& files, bool checkExisting, std::vector<std::string>* report);
  // Collects the music files of a folder (and its sub-folders) that are not in
  // the database yet; files on a removable medium under their CD key. Symbolic
  // links are followed, each folder at most once; unreadable folders are skipped.
  void ScanFolder(const std::string& folder, TDbStringList& files, bool withSubdirs, bool cdKeys = true);
  // The menu commands; without files or folder the user is asked. Each ends
  // with the report; the number of added songs is returned.
  int AddFiles(const std::vector<std::string>* files = nullptr);
  int AddFolder(const std::string& folder, bool withSubdirs);
  // Drops songs whose files are gone (songs on absent media stay), with
  // `checkTags` re-reads every tag, then scans UpdateFolders for new files.
  TChangeReport UpdateDatabase(bool checkTags);
  const TChangeReport& LastReport() const { return lastReport_; }
  // Tells the report (the information box with its "Details" button, which
  // writes the report file and hands it to OnOpenReport).
  void ShowReport(const TChangeReport& report);
  // Opens the written report file; the composition root installs the desktop's
  // opener. Empty: the file is only written.
  std::function<void(const std::string& file)> OnOpenReport;

  // ---- Renaming, moving and removing (songfiles.cpp)
  std::string CreateMP3Name(const std::string& fileName, const TID3Tag& tag) const;
  // Stores an edited tag; with `rename` the file gets its pattern name (and
  // genre folder), and with RenameAndMoveMP3s the tag is written into the file.
  void UpdateMP3(const std::string& key, int index, bool rename, TID3Tag newTag);
  // The song's file was replaced by `newFile` (a converted copy): its key follows.
  void ReplaceSongFile(int index, const std::string& newFile);
  void ReleaseOpenedFile(const std::string& key);
  void UndoReleaseOpenedFile(const TID3Tag& tag);
  // Sends a song's file to the trash, else to the recycle folder; true when it is gone.
  bool DeleteSongFile(const std::string& path, bool banned);
  bool RemoveSong(int index);
  void RemoveSongByKey(const std::string& key);
  void RemoveMarked(bool fromDisk);
  void RemoveMarkedAndBan();
  // Moves files that MoveToBin cannot take (test seam; default
  // GetDataDir() + "Melvox Recycle-Bin/").
  void SetRecycleFolder(const std::string& folder) { recycleFolder_ = folder; }
  std::string RecycleFolder() const;
  // The trash (test seam; default MoveToBin).
  void SetTrash(std::function<bool(const std::string&)> trash) { trash_ = std::move(trash); }
  // Length and format of the songs (-1 all, -2 the marked ones not checked
  // yet, else one index): measured by a separate outside player when
  // UseWinAmpForLenCheck is set, otherwise read from the file's headers, with
  // files no engine can play copied aside. Each handled song gets flag 4.
  // Returns the number of songs handled; cancel keeps what was done.
  int CheckLengthAndFormat(int selection);
  // The same for the songs of these keys, checked or not.
  int CheckLengthAndFormatOf(const std::vector<std::string>& keys);
  // The outside player program of the check and its further arguments.
  void SetLengthCheckPlayer(const std::string& program, std::vector<std::string> args) {
    lengthCheckProgram_ = program;
    lengthCheckArgs_ = std::move(args);
  }
  TPlayableTest* PlayableTest() const { return playableTest_; }
  void SetPlayableTest(TPlayableTest* test) { playableTest_ = test; }

  TPlayerFileLink* PlayerLink() const { return playerLink_; }
  void SetPlayerLink(TPlayerFileLink* link) { playerLink_ = link; }
  // The ban list file: one line per entry, UTF-8.
  void LoadBannList(const std::string& fileName);
  void SaveBannList(const std::string& fileName) const;

  // ---- Bulk tag and flag commands (tagcommands.cpp)
  // Selection: kSelectAll, kSelectMarked or one song index. A marked selection
  // of exactly one song treats that song alone, without progress.
  // Kinds (TTagCommandKind): remove the tags from the files, write the records
  // into the files, swap fields, drop a "0" year, read the tags again with the
  // text corrections, drop a length suffix from the title. A song whose tag
  // texts stay the same is not stored (kinds that always store excepted).
  // Returns the number of songs stored.
  int TagCommand(int selection, int kind);
  // Sets or clears a flag bit (1, 2, 4, 8; 0: the user chooses) on the
  // selected songs; only songs whose flags change are stored.
  int SetFlag(int selection, std::uint32_t flag);
  int RemoveFlag(int selection, std::uint32_t flag);

  // ---- CD keys (cdkeys.cpp)
  // The path under which a song's file can be opened now; false with an empty
  // path when its medium is not present (and, with `askForMedium`, the user
  // did not provide it).
  bool ResolveKey(const std::string& key, bool askForMedium, std::string& path, bool useCache = false);
  // The key of a file: a CD key on a removable medium with a known serial, else the path.
  std::string KeyForFile(const std::string& path);
  const std::string& CDDrive() const { return cdDrive_; }
  void SetCDDrive(const std::string& mountPoint) { cdDrive_ = mountPoint; }
  TMediaProbe& MediaProbe() { return *mediaProbe_; }
  void SetMediaProbe(std::unique_ptr<TMediaProbe> probe);

  // ---- Song cache (songcache.cpp)
  // Local copies of CD songs below MP3MoveRootDir + the genre folder, under the
  // pattern name. The list remembers the path found per key until it is cleared.
  int CacheIndex(const TID3Tag& tag) const { return cacheList_.IndexOf(tag.FileName); }
  // The song's cache path (empty for a song that is not on a CD or without a
  // cache folder); true when the copy exists.
  bool GetCachePath(const TID3Tag& tag, std::string& path);
  bool IsCached(const TID3Tag& tag);
  void ClearCacheList() { cacheList_.Clear(); }
  // The CD song's cache copy is now `file` (a conversion replaced the old copy).
  void SetCacheFile(const std::string& key, const std::string& file);
  const TSongCacheList& CacheList() const { return cacheList_; }
  // Copies one file beside `target`, renames it into place and writes the
  // record into it (with RenameAndMoveMP3s); false when nothing was made. An
  // empty source sets the cancel flag.
  bool CopyToCache(const std::string& source, const std::string& target, int index, bool skipExisting,
                   const TID3Tag& tag);
  // Makes (remove false) or removes the cache copies of the selected CD songs
  // (kSelectAll, kSelectMarked or one index); the number of songs treated.
  int CacheSongs(bool remove, int which);

  // ---- Settings (databasesettings.cpp)
  void ReadOptionsFromReg(const std::string& key);
  void WriteOptionsToReg(const std::string& key);
  void ReadOptionsFromReg(TRWReg& reg);
  void WriteOptionsToReg(TRWReg& reg);
  // The components that keep their values in the same key, called in slot order.
  void SetOptionsClient(TOptionsSlot slot, TOptionsClient* client);
  TWAVEncoderSettings WAVEncoderSettings;
  TMP3EncoderSettings MP3EncoderSettings;
  TWMAEncoderSettings WMAEncoderSettings;
  std::uint8_t LastMusicFormat = 0;

  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return updateCount_ > 0; }
  int UpdateCount() const { return updateCount_; }
  bool IsLoading() const { return loadingCount_ > 0; }

  void Clear(bool notify = true, bool keepFileName = false);

  // ---- Comparable songs (duplicatesearch.cpp)
  // The pairs of songs whose compared texts ("artist - title", or the title
  // among the songs of one artist) reach 60 percent, sorted by the first
  // column. Index -1: all songs; -2: the marked songs of the song list view
  // (one marked: the selected song alone); else that song. Songs are compared
  // with progress for -1 and -2; a cancel keeps the rows found so far.
  std::vector<TDuplicateRow> SearchDuplicates(int index, bool withinArtists);
  // Worker threads of the duplicate search (default: the processor count, at most 8).
  void SetDuplicateThreads(int threads) { duplicateThreads_ = threads; }
  // The two menu commands "Doppelte Einträge suchen (allgemein)" and
  // "(innerhalb der Artists)": all songs, rows shown through OnShowDuplicates.
  void ShowDuplicates(bool withinArtists);
  // Shows the rows of a search (Sender, rows, within-artist mode) and returns
  // when the window is closed or a cancel is requested; Busy is set meanwhile.
  std::function<void(TComponent*, std::vector<TDuplicateRow>&, bool)> OnShowDuplicates;

  // ---- Operation protocol
  void StartProgress(const std::string& descr, bool beginUpdate);
  // Reports progress; true when a cancel was requested.
  bool Progress(int cur, int max, int curSub, int maxSub, bool showProgress = true,
                bool resetCancel = true, const std::string& descr = "", TProgressType type = 0);
  bool SubProgress(int curSub, int maxSub, bool resetCancel = true, bool showProgress = true);
  void EndProgress(bool endUpdate);
  void ResetProgress();
  // Shows the busy message and throws EMusicDatabaseAbort while an operation runs.
  void CheckBusy();
  void CancelOperation() { cancelRequested_ = true; }
  bool Busy() const { return busy_; }
  bool CancelRequested() const { return cancelRequested_; }
  // The percentage of the last progress report; -1 when it had no maximum.
  int ProgressPosition() const { return progress_.percent; }
  const std::string& Caption() const { return caption_; }

  // ---- Sorting
  int CompareSongs(const TSongRecord& a, const TSongRecord& b);
  int CompareSongs(int indexA, int indexB);
  virtual void Sort();
  int ResortEntry(int index);

  TSortType SortType() const { return sortType_; }
  void SetSortType(TSortType value);
  TSubSortType SubSortType() const { return subSortType_; }
  void SetSubSortType(TSubSortType value);
  bool SortBackwards() const { return sortBackwards_; }
  void SetSortBackwards(bool value);
  bool FollowFocus() const { return followFocus_; }
  void SetFollowFocus(bool value) {
    followFocus_ = value;
    SyncMenuChecks();
  }

  // ---- Searching and marking
  void Search();
  void SearchNext();
  void MarkAll();
  void InvertMarks();
  void MarkByFilter(const std::string& filter = "");
  void SearchInternet();
  const std::string& SearchText() const { return searchText_; }
  void SetSearchText(const std::string& text) { searchText_ = text; }
  int LastSearchHit() const { return lastHit_; }
  const std::string& FilterText() const { return filterText_; }
  // The internet search takes the text from here (Sender, text).
  std::function<void(TComponent*, const std::string&)> OnInternetSearch;
  // "Song konvertieren" hands the selection to the conversion, which the program
  // provides; without it the entry is disabled.
  std::function<void(TComponent*, int selection)> OnConvertSongs;
  // Shows the backup-CD import's list (backupimport.h); true takes it over.
  std::function<bool(TBackupImport&)> OnBackupImport;
  // Shows the CD names for renaming (cdnames.h); true when the user confirmed.
  std::function<bool(TMusicDatabase&)> OnEditCDNames;

  // ---- Overview lists
  const TOverviewList& Artists() const { return artists_; }
  const TOverviewList& Albums() const { return albums_; }
  const TYearList& Years() const { return years_; }
  const TLengthList& Lengths() const { return lengths_; }
  const TOverviewList& Genres() const { return genres_; }
  // The lists mirror the songs: setting one from outside is refused.
  void SetArtists(const TOverviewList& list);
  void SetAlbums(const TOverviewList& list);
  void SetYears(const TYearList& list);
  void SetLengths(const TLengthList& list);
  void SetGenres(const TOverviewList& list);
  void AddToOVList(TOVType type, TOverviewList& list, const std::string& text);
  void RemoveFromOVList(TOVType type, TOverviewList& list, const std::string& text);
  void RecreateOverViewList();
  TOverviewList& OverviewList(TOVType type);

  // ---- Database file
  bool WriteDatabase(TStream& stream);
  bool ReadDatabase(TStream& stream);
  // Saves under the file's lock (TFileLock: the program's own hold, or taken
  // for the save, waiting a few seconds). When the file on disk is no longer the
  // one loaded or last saved, the user chooses: our state goes to a copy beside
  // it (LastSideCopy) and the file stays, or ours replaces it and the changed
  // file becomes the copy.
  bool SaveToFile(const std::string& fileName = "", bool keepFileName = false, bool askName = false);
  // A complete load remembers the file's identity for the check before saving.
  bool LoadFromFile(const std::string& fileName, bool keepFileName = false);
  // Takes the present state of FileName() on disk (also "no file") as the one
  // this database stands on, as a load does.
  void TakeFileIdentity();
  // The copy the last save wrote (our state, or the changed file when the user
  // chose to replace it); empty when the save met the file it expected.
  const std::string& LastSideCopy() const { return lastSideCopy_; }
  // How long a save waits for another program's lock (milliseconds).
  std::int64_t SaveLockWait() const { return saveLockWait_; }
  void SetSaveLockWait(std::int64_t ms) { saveLockWait_ = ms; }
  // True when the last save left the file on disk alone and wrote our state to LastSideCopy.
  bool LastSaveWentToCopy() const { return lastSaveToCopy_; }
  bool OpenWithDialog(const std::string& initialName = "");
  TDatabaseFileVersion FileVersion() const { return fileVersion_; }

  // ---- Published properties
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& value) { fileName_ = value; }
  int AutoSave() const { return autoSave_; }
  void SetAutoSave(int value);
  bool Modified() const { return modified_; }
  void SetModified(bool value);
  TDbStringList& UpdateFolders() { return updateFolders_; }
  const TDbStringList& UpdateFolders() const { return updateFolders_; }
  TDbStringList& BannList() { return bannList_; }
  const TDbStringList& BannList() const { return bannList_; }
  TDbStringList& CDNames() { return cdNames_; }
  const TDbStringList& CDNames() const { return cdNames_; }
  TCompressionLevel Compression() const { return compression_; }
  void SetCompression(TCompressionLevel value) { compression_ = value; }
  bool Asynchronous() const { return asynchronous_; }
  void SetAsynchronous(bool value) { asynchronous_ = value; }
  bool AutoDelBannedFiles() const { return autoDelBannedFiles_; }
  void SetAutoDelBannedFiles(bool value) { autoDelBannedFiles_ = value; }
  bool MoveMP3sAfterGenreChange() const { return moveAfterGenreChange_; }
  void SetMoveMP3sAfterGenreChange(bool value) { moveAfterGenreChange_ = value; }
  const std::string& MP3MoveRootDir() const { return moveRootDir_; }
  void SetMP3MoveRootDir(const std::string& value);
  const std::vector<std::string>& MP3MoveSubDirs() const { return moveSubDirs_; }
  // Always leaves 20 lines: extra lines dropped, missing ones "Genre #n", each
  // without leading and trailing "/".
  void SetMP3MoveSubDirs(const std::vector<std::string>& lines);
  const std::string& MP3NamePattern() const { return namePattern_; }
  void SetMP3NamePattern(const std::string& value) { namePattern_ = value; }
  bool UseWinAmpForLenCheck() const { return useWinAmpForLenCheck_; }
  void SetUseWinAmpForLenCheck(bool value) { useWinAmpForLenCheck_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool RenameAndMoveMP3s() const { return renameAndMove_; }
  void SetRenameAndMoveMP3s(bool value) { renameAndMove_ = value; }
  // Adding reads the next songs' tags (and walks the folder) on a second thread.
  bool ReadAhead() const { return readAhead_; }
  void SetReadAhead(bool value) { readAhead_ = value; }

  // ---- View links (non-owning; a view unregisters itself before it goes)
  TSongListViewLink* SongListView() const { return songListView_; }
  void SetSongListView(TSongListViewLink* view);
  TOverviewViewLink* OverviewView() const { return overviewView_; }
  void SetOverviewView(TOverviewViewLink* view) { overviewView_ = view; }
  TTagEditorViewLink* TagEditorView() const { return tagEditorView_; }
  void SetTagEditorView(TTagEditorViewLink* view) { tagEditorView_ = view; }
  TPropertyViewLink* PropertyView() const { return propertyView_; }
  void SetPropertyView(TPropertyViewLink* view) { propertyView_ = view; }
  TComparableSongsViewLink* ComparableSongsView() const { return comparableView_; }
  void SetComparableSongsView(TComparableSongsViewLink* view) { comparableView_ = view; }
  // Makes the song visible, focused and the only selected row.
  void SelectSong(int index);

  TRuntime& Runtime() const { return runtime_; }
  TMessageFunctions& Messages() const { return messages_; }

  // ---- Player
  // Adds `count` to the play count of the last song whose key is `fileName`,
  // redraws that song and sets Modified; false when no song has that key.
  bool AddPlayCount(const std::string& fileName, std::uint32_t count);
  // The player (non-owning, cleared when it is destroyed). The player's
  // SetMusicDatabase sets both sides; this setter only stores the reference.
  TComponent* PlaySound() const { return playSound_; }
  void SetPlaySound(TComponent* playSound);
  // The attached remote control (it sets itself here when linked).
  TComponent* RemoteControl() const { return remoteControl_; }
  void SetRemoteControl(TComponent* remoteControl);

  // ---- Song commands of the menu (manuallength.cpp, genreadjust.cpp, songhandoff.cpp,
  // copycommands.cpp). Selection as for TagCommand; each returns the number of
  // songs treated. A cancelled bulk command keeps what was done and says how
  // many songs were treated.
  // Asks for a length in "m:s" and gives it to the songs with flag 4 ("Korrekte Länge").
  int SetLengthManually(int selection);
  int SetLength(int selection, int seconds);
  // Gives each song the main genre found by FindMainGenre; with `ask` a similar
  // artist is confirmed by the user first.
  int AdjustGenre(int selection, bool ask);
  // The main genre of the first song of `artist` (ASCII case ignored) that has
  // one, else of the song whose artist is most similar (at least 60 percent);
  // 0 when none. `fromArtist` receives the artist of the song that gave it.
  std::uint8_t FindMainGenre(const std::string& artist, bool ask, std::string* fromArtist = nullptr);
  // Hands the songs to the playlist (played: the first one starts) or to the
  // desktop's program for their type.
  int PlaySongs(int selection);
  int EnqueueSongs(int selection);
  int OpenSongsExternally(int selection);
  // Copies the marked songs' files into a folder (empty: the user chooses one);
  // an existing file is replaced only when the user agrees.
  int CopyMarkedTo(const std::string& folder = "");
  // Copies the songs' files into a folder for burning (empty: the user chooses
  // one), never replacing a file there, and writes the playlist kBurnListName
  // of the copied files beside them.
  int PrepareBurn(int selection, const std::string& folder = "");
  TSongQueueLink* SongQueue() const { return songQueue_; }
  void SetSongQueue(TSongQueueLink* queue) { songQueue_ = queue; }
  // The desktop's "open" (test seam; default OpenWithDefaultProgram).
  void SetShellOpen(std::function<bool(const std::string&)> open) { shellOpen_ = std::move(open); }

  // The overview list the overview view shows; the view follows OnOverviewTypeChange.
  TOVType OverviewType() const { return overviewType_; }
  void SetOverviewType(TOVType value);
  TMulticast<void(TComponent* Sender, TOVType OVType)> OnOverviewTypeChange;

  // ---- Menu (databasemenu.cpp)
  // The command menu "Musik-Datenbank", built on first use. A chosen entry is
  // first handed to OnMenuItemClicked, which may stop the built-in handling.
  TMenuExItem& Menu();
  TMulticast<void(TComponent* Sender, TMenuExItem& item, std::int64_t userID, bool& Continue)> OnMenuItemClicked;

  // ---- Events
  TNotifyEvent OnModifiedChange;
  TChangeEvent OnChange;
  TNotifyEvent OnClear;
  TPrepareMultiAddEvent OnPrepareMultiAdd;
  TNotifyEvent OnOverviewChanged;
  TOverviewAddEvent OnOverviewInsert;
  TOverviewDelEvent OnOverviewDelete;
  TOverviewUpdEvent OnOverviewUpdate;
  TNotifyEvent OnStartProgress;
  TNotifyEvent OnEndProgress;
  TNotifyEvent OnResetProgress;
  TProgressEvent OnProgress;
  TNotifyEvent OnCaptionChanged;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TDatabaseReader;

  TSongRecord& MutableRecord(int index);
  void FireChange(int index, TChangeType type);
  void FireOverviewChanged();
  void SetCaption(const std::string& caption);
  void CountSongIn(const TID3Tag& tag);
  void CountSongOut(const TID3Tag& tag);
  bool IsBanned(const TID3Tag& tag) const;
  // The record appended by AddSong, moved in without copying texts.
  int AppendSong(TID3Tag&& tag, bool noModify, bool noOverview);
  void MoveSong(int from, int to);

  // Sorting internals (songsort.cpp).
  int CompareRecords(const TSongRecord& a, const TSongRecord& b);
  int ComparePaths(const TSongRecord& a, const TSongRecord& b);
  std::string_view PathKey(const TSongRecord& record);
  void PreparePathKeys();
  void QuickSort(int left, int right, int depthLimit);
  bool InOrder();

  // Writes a new file beside `name` and renames it over `name`; false when the
  // writer was cancelled. `written` receives the new file's identity.
  bool WriteFileBeside(const std::string& name, bool& cancelled, TFileIdentity& written);

  // Auto-save.
  void AutoSaveTick();
  void SaveIfAutoSaveAll();
  // Runs `work` between StartProgress and EndProgress (also when it throws), then
  // shows `report` and saves when AutoSave asks for it.
  void RunReported(const std::string& descr, const TChangeReport& report, const std::function<void()>& work);

  int CheckLengthOfKeys(const std::vector<std::string>& keys, bool bulk, const char* caption);
  // The song indices a bulk command works on (see TagCommand).
  std::vector<int> SelectedSongs(int selection) const;
  int ChangeFlags(int selection, std::uint32_t flag, bool set);

  // Adding and renaming internals.
  void WriteTagOnAdd(const std::string& key, const TID3Tag& tag);
  std::string RenameTarget(const std::string& key, const TID3Tag& tag) const;
  // False when the command ends (cancelled, or the source was removed).
  bool MoveForUpdate(const std::string& key, int& index, const std::string& target, TID3Tag& newTag);
  int RemoveMarkedSongs(bool fromDisk, bool ban);
  // Takes the song out (overviews, OnChange) without RemoveSong's refusal.
  void EraseSong(int index);
  int ScanInto(const std::string& folder, TDbStringList& files, bool withSubdirs, bool cdKeys,
               const std::vector<std::string>& knownKeys);
  std::vector<std::string> SortedKeyList();
  // The journal of the file moves since the last save (writegroups.cpp).
  void JournalMove(const std::string& from, const std::string& to);
  void ForgetJournaledMoves();
  // Adding with the tags read ahead (readahead.h); `song`, when given, is the
  // one read ahead for `key` (taken from).
  int AddMP3sAhead(TDbStringList& files, bool checkExisting, std::vector<std::string>* report,
                   TSongReadAhead* ahead);
  int AddMP3Read(const std::string& key, int mainGenre, TReadAheadSong* song);
  void AddFolderAhead(const std::string& folder, bool withSubdirs, TDbStringList& found,
                      std::vector<std::string>& added);
  TWalkMedia WalkMediaFor(bool cdKeys);
  bool readAhead_ = true;
  std::shared_ptr<TWriteJournal> moveJournal_;

  TRuntime& runtime_;
  TMessageFunctions& messages_;
  std::vector<std::unique_ptr<TSongRecord>> songs_;

  TOverviewList artists_{TListOrder::loCollated};
  TOverviewList albums_{TListOrder::loCollated};
  TYearList years_;
  TLengthList lengths_;
  TOverviewList genres_{TListOrder::loUnsorted};
  TDbStringList updateFolders_{TListOrder::loUnsorted};
  TDbStringList bannList_{TListOrder::loCollated};
  TDbStringList cdNames_{TListOrder::loCollated};

  std::string fileName_;
  int autoSave_ = 0;
  TTimer* autoSaveTimer_ = nullptr;  // owned through the component tree
  bool modified_ = false;
  std::string caption_ = kDatabaseCaption;
  TCompressionLevel compression_ = TCompressionLevel::clFastest;
  bool asynchronous_ = true;
  bool autoDelBannedFiles_ = false;
  TSortType sortType_ = TSortType::stGenre;
  TSubSortType subSortType_ = TSubSortType::sstGATL;
  bool sortBackwards_ = false;
  bool followFocus_ = true;
  bool moveAfterGenreChange_ = false;
  std::string moveRootDir_;
  std::vector<std::string> moveSubDirs_;
  std::string namePattern_;
  bool useWinAmpForLenCheck_ = false;
  bool readOnly_ = false;
  bool renameAndMove_ = true;

  int updateCount_ = 0;
  int loadingCount_ = 0;
  bool busy_ = false;
  bool cancelRequested_ = false;
  struct TProgressState {
    int cur = 0, max = 0, curSub = 0, maxSub = 0;
    int percent = -1, percentSub = -1;
    TProgressType type = 0;
    std::string descr;
  } progress_;

  std::string searchText_;
  std::string filterText_;
  int lastHit_ = -1;
  TDatabaseFileVersion fileVersion_;
  TFileIdentity identity_;    // of identityFile_ when loaded or last saved
  std::string identityFile_;  // empty: no file to guard
  std::string lastSideCopy_;
  bool lastSaveToCopy_ = false;
  // A short writer (another save, a command-line run) is done within seconds.
  std::int64_t saveLockWait_ = 5000;

  TChangeReport lastReport_;
  std::string recycleFolder_;
  std::function<bool(const std::string&)> trash_;
  TPlayerFileLink* playerLink_ = nullptr;
  TComponent* remoteControl_ = nullptr;
  TPlayableTest* playableTest_ = nullptr;
  std::string lengthCheckProgram_ = "mpv";
  std::vector<std::string> lengthCheckArgs_;
  bool playerReleased_ = false;
  bool tagEditorReleased_ = false;
  std::unique_ptr<TMediaProbe> mediaProbe_;
  TSongCacheList cacheList_;
  // The cache path the record gives (empty when there is none).
  std::string ComputeCachePath(const TID3Tag& tag) const;
  // Moves a cached copy to the path of the changed record (UpdateMP3).
  void MoveCacheCopy(const TID3Tag& oldTag, const TID3Tag& newTag);
  // The existing cache copies of the CD songs, sorted.
  std::vector<std::string> CachedCopies();
  // One song of CacheSongs; false when the command ends.
  bool CacheOneSong(int index, bool remove, int& treated);
  std::string cdDrive_;
  std::uint32_t lastSerial_ = 0;
  TOptionsClient* optionsClients_[kOptionsSlotCount] = {};

  TSongListViewLink* songListView_ = nullptr;
  TOverviewViewLink* overviewView_ = nullptr;
  TTagEditorViewLink* tagEditorView_ = nullptr;
  TPropertyViewLink* propertyView_ = nullptr;
  TComparableSongsViewLink* comparableView_ = nullptr;
  int duplicateThreads_ = 0;
  TComponent* playSound_ = nullptr;
  std::unique_ptr<TMenuExItem> menu_;
  void MenuClick(TMenuExItem& item);
  // The check marks of the sort and overview entries after the properties.
  void SyncMenuChecks();
  TOVType overviewType_ = TOVType::ovArtist;
  TSongQueueLink* songQueue_ = nullptr;
  std::function<bool(const std::string&)> shellOpen_;
  // Runs `step` for each key: alone without progress, else under StartProgress
  // with `caption`; a cancel ends the loop and tells how many were treated.
  // Returns the number of steps that returned true.
  int RunBulk(const std::vector<std::string>& keys, bool bulk, const std::string& caption,
              const std::function<bool(const std::string&)>& step);
  std::vector<std::string> SelectedKeys(int selection) const;
  // One song's copy into `target` for the copy commands; false when it was not
  // copied (a failure the user did not want to go on after cancels the command).
  bool CopySongTo(const std::string& path, const std::string& target, bool bulk);
};
