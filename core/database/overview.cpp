// The five overview lists of TMusicDatabase: song counts per artist, album,
// year group, length group and main genre.

#include <algorithm>

#include "core/database/musicdatabase.h"
#include "core/database/overviewgroups.h"

namespace {

// The message of the exception that each setter of an overview list throws.
constexpr const char* kListIsMirror =
    "Diese Liste spiegelt die Einträge in der Datenbank wieder und kann nicht direkt geändert werden.";

}  // namespace

// The overview lists are built only by counting songs in and out, so every setter refuses an
// assignment by throwing.
void TMusicDatabase::SetArtists(const TOverviewList&) { throw EMusicDatabaseException(kListIsMirror); }
void TMusicDatabase::SetAlbums(const TOverviewList&) { throw EMusicDatabaseException(kListIsMirror); }
void TMusicDatabase::SetYears(const TYearList&) { throw EMusicDatabaseException(kListIsMirror); }
void TMusicDatabase::SetLengths(const TLengthList&) { throw EMusicDatabaseException(kListIsMirror); }
void TMusicDatabase::SetGenres(const TOverviewList&) { throw EMusicDatabaseException(kListIsMirror); }

// ovGenre, and any value outside the enumerators, falls through to genres_.
TOverviewList& TMusicDatabase::OverviewList(TOVType type) {
  switch (type) {
    case TOVType::ovArtist: return artists_;
    case TOVType::ovAlbum: return albums_;
    case TOVType::ovYear: return years_;
    case TOVType::ovLength: return lengths_;
    case TOVType::ovGenre: break;
  }
  return genres_;
}

// Counts one song into a list and reports the change both to the handler and to the attached
// overview view. Each entry's object holds its song count. The genre list is indexed by the genre
// number that the text carries.
void TMusicDatabase::AddToOVList(TOVType type, TOverviewList& list, const std::string& text) {
  if (type == TOVType::ovGenre) {
    std::int64_t g = -1;
    // ParseInt leaves g untouched on failure, so it is set to -1 again. A number outside
    // 0..Count()-1 is ignored, so the genre list never gains entries.
    if (!ParseInt(text, g)) g = -1;
    if (g < 0 || g >= list.Count()) return;
    const int index = static_cast<int>(g);
    const auto count = static_cast<int>(list.Objects(index) + 1);
    list.SetObject(index, count);
    if (OnOverviewUpdate) OnOverviewUpdate(this, type, index, count);
    if (overviewView_ != nullptr) overviewView_->OverviewUpdate(type, index, count);
    return;
  }
  bool added = false;
  // The entry for the text is created with count 1 when added is true. Otherwise the existing
  // index comes back and is counted up below.
  const int index = list.AddNew(text, 1, added);
  if (added) {
    if (OnOverviewInsert) OnOverviewInsert(this, type, index, text, 1);
    if (overviewView_ != nullptr) overviewView_->OverviewInsert(type, index, text, 1);
  } else {
    // For example, an album with 3 songs goes to 4, and the views get its index and the new count.
    const auto count = static_cast<int>(list.Objects(index) + 1);
    list.SetObject(index, count);
    if (OnOverviewUpdate) OnOverviewUpdate(this, type, index, count);
    if (overviewView_ != nullptr) overviewView_->OverviewUpdate(type, index, count);
  }
}

// Undoes AddToOVList. Genre entries keep their place, and their count stops at 0.
void TMusicDatabase::RemoveFromOVList(TOVType type, TOverviewList& list, const std::string& text) {
  if (type == TOVType::ovGenre) {
    std::int64_t g = -1;
    if (!ParseInt(text, g) || g < 0 || g >= list.Count()) return;
    const int index = static_cast<int>(g);
    const auto count = static_cast<int>(std::max<std::int64_t>(list.Objects(index) - 1, 0));
    list.SetObject(index, count);
    if (OnOverviewUpdate) OnOverviewUpdate(this, type, index, count);
    if (overviewView_ != nullptr) overviewView_->OverviewUpdate(type, index, count);
    return;
  }
  int index;
  // A text that is not in the list is ignored, so counting out a song that was never counted in
  // changes nothing.
  if (!list.Find(text, index)) return;
  const auto count = static_cast<int>(list.Objects(index) - 1);
  // A count of 1 would fall to 0, so the entry is deleted and the views get the index it had. A
  // count of 3 becomes 2 and is reported as an update.
  if (count < 1) {
    list.Delete(index);
    if (OnOverviewDelete) OnOverviewDelete(this, type, index);
    if (overviewView_ != nullptr) overviewView_->OverviewDelete(type, index);
  } else {
    list.SetObject(index, count);
    if (OnOverviewUpdate) OnOverviewUpdate(this, type, index, count);
    if (overviewView_ != nullptr) overviewView_->OverviewUpdate(type, index, count);
  }
}

// The year text goes through YearNumber and then YearGroup, so "85" counts under the group of
// 1985. The genre is the MainGenre number as text.
void TMusicDatabase::CountSongIn(const TID3Tag& tag) {
  AddToOVList(TOVType::ovArtist, artists_, tag.Artist);
  AddToOVList(TOVType::ovAlbum, albums_, tag.Album);
  AddToOVList(TOVType::ovYear, years_, YearGroup(YearNumber(tag.Year)));
  AddToOVList(TOVType::ovLength, lengths_, LengthGroup(tag.Length));
  AddToOVList(TOVType::ovGenre, genres_, std::to_string(tag.MainGenre));
}

// The tag must hold the same values it had when it was counted in, or the wrong entries are
// counted down.
void TMusicDatabase::CountSongOut(const TID3Tag& tag) {
  RemoveFromOVList(TOVType::ovArtist, artists_, tag.Artist);
  RemoveFromOVList(TOVType::ovAlbum, albums_, tag.Album);
  RemoveFromOVList(TOVType::ovYear, years_, YearGroup(YearNumber(tag.Year)));
  RemoveFromOVList(TOVType::ovLength, lengths_, LengthGroup(tag.Length));
  RemoveFromOVList(TOVType::ovGenre, genres_, std::to_string(tag.MainGenre));
}

void TMusicDatabase::FireOverviewChanged() {
  if (OnOverviewChanged) OnOverviewChanged(this);
  if (overviewView_ != nullptr) overviewView_->OverviewChanged();
}

// Clears the four text lists but keeps every genre entry, resetting its count to 0, then counts
// every song in again.
void TMusicDatabase::RecreateOverViewList() {
  artists_.Clear();
  albums_.Clear();
  years_.Clear();
  lengths_.Clear();
  for (int g = 0; g < genres_.Count(); ++g) genres_.SetObject(g, 0);
  // Counting in silently: one OnOverviewChanged tells the views to show the new lists.
  const auto onInsert = std::move(OnOverviewInsert);
  // OnOverviewDelete stays attached, since counting in never deletes an entry.
  const auto onUpdate = std::move(OnOverviewUpdate);
  auto* view = overviewView_;
  OnOverviewInsert = nullptr;
  OnOverviewUpdate = nullptr;
  overviewView_ = nullptr;
  try {
    for (const auto& song : songs_) CountSongIn(song->Tag());
  } catch (...) {
    OnOverviewInsert = onInsert;
    OnOverviewUpdate = onUpdate;
    overviewView_ = view;
    throw;
  }
  OnOverviewInsert = onInsert;
  OnOverviewUpdate = onUpdate;
  overviewView_ = view;
  FireOverviewChanged();
  // The save follows the change notification, so views already show the rebuilt lists.
  if (autoSave_ == -1) SaveToFile("", false, false);
}
