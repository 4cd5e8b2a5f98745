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
// Not here yet: adding from files, renaming and moving, settings, the menu, the
// song cache and the playlist/player/remote-control references.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/database/databasetypes.h"
#include "core/database/songrecord.h"
#include "core/database/stringlist.h"
#include "core/database/viewlinks.h"
#include "metadata/id3tag.h"
#include "platform/component.h"
#include "platform/runtime.h"
#include "toolsapi/messages.h"
#include "toolsapi/zstreams.h"

class TStream;

// The main genres' default folder names for moving files.
std::vector<std::string> DefaultMP3MoveSubDirs();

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

  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return updateCount_ > 0; }
  int UpdateCount() const { return updateCount_; }
  bool IsLoading() const { return loadingCount_ > 0; }

  void Clear(bool notify = true, bool keepFileName = false);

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
  void SetFollowFocus(bool value) { followFocus_ = value; }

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
  bool SaveToFile(const std::string& fileName = "", bool keepFileName = false, bool askName = false);
  bool LoadFromFile(const std::string& fileName, bool keepFileName = false);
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

  // Auto-save.
  void AutoSaveTick();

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

  TSongListViewLink* songListView_ = nullptr;
  TOverviewViewLink* overviewView_ = nullptr;
  TTagEditorViewLink* tagEditorView_ = nullptr;
  TPropertyViewLink* propertyView_ = nullptr;
  TComparableSongsViewLink* comparableView_ = nullptr;
  TComponent* playSound_ = nullptr;
};
