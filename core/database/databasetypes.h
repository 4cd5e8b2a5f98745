#pragma once
// Enumerations, event signatures and exceptions of the music database.

#include <cstdint>
#include <functional>

#include "platform/multicast.h"
#include <stdexcept>
#include <string>

class TComponent;

enum class TSortType {
  stTitle, stArtist, stAlbum, stComment, stYear, stLength,
  stGenre, stPath, stPlayCnt, stAddTime, stFlags, stCacheType
};
inline constexpr int kSortTypeCount = 12;

enum class TSubSortType { sstGATL, sstATL, sstPath };
inline constexpr int kSubSortTypeCount = 3;

enum class TOVType { ovArtist, ovAlbum, ovYear, ovLength, ovGenre };
inline constexpr int kOVTypeCount = 5;

// Selection arguments of the bulk commands: every song, or the marked ones.
inline constexpr int kSelectAll = -1;
inline constexpr int kSelectMarked = -2;

// The bulk tag commands of TMusicDatabase::TagCommand.
enum TTagCommandKind : int {
  tkRemoveTags = 0, tkWriteTags = 1, tkSwapTitleArtist = 2, tkSwapArtistAlbum = 3, tkSwapAlbumTitle = 4,
  tkSwapAlbumComment = 5, tkClearZeroYear = 6, tkRereadFolder = 7, tkRereadNumbers = 8, tkReread = 9,
  tkRemoveLengthSuffix = 10
};

// ctMoved is raised by the playlist only.
enum class TChangeType { ctChanged, ctAdded, ctDeleted, ctMoved };

// 0 general, 1 loading the database, 2 saving it, 3 checking for changes, 4 and 5
// scanning a folder, 6 adding songs, 7 searching new songs and their matches,
// 8 reading a backup CD, 9 copying songs.
using TProgressType = int;

using TNotifyEvent = TMulticast<void(TComponent* Sender)>;
using TChangeEvent = TMulticast<void(TComponent* Sender, int Index, TChangeType ChangeType)>;
using TPrepareMultiAddEvent = TMulticast<void(TComponent* Sender, int Count)>;
using TOverviewAddEvent = TMulticast<void(TComponent* Sender, TOVType OVType, int Index,
                                             const std::string& Caption, int Count)>;
using TOverviewDelEvent = TMulticast<void(TComponent* Sender, TOVType OVType, int Index)>;
using TOverviewUpdEvent = TMulticast<void(TComponent* Sender, TOVType OVType, int Index, int Cnt)>;
using TProgressEvent = TMulticast<void(TComponent* Sender, int Cur, int Max, int CurSub, int MaxSub,
                                          TProgressType ProgressType, const std::string& Descr)>;

// Every database error; the text is the German message shown to the user.
class EMusicDatabaseException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Ends the calling command without a further message (the user was told already,
// or chose to stop). Fronts catch it and show nothing.
class EMusicDatabaseAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Vorgang abgebrochen"; }
};

inline constexpr const char* kDatabaseCaption = "MusicDatabase v6.0";
