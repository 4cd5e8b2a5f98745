// The bulk tag commands and the flag commands of the database menu.

#include <sys/stat.h>

#include <optional>

#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"
#include "core/database/writegroups.h"
#include "metadata/id3v1.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "metadata/tagwritebatch.h"

namespace {

constexpr const char* kAskRemove = "Sollen wirklich die ID3-Tags aller markierter Dateien entfernen werden?";
constexpr const char* kAskReread = "Sollen wirklich die ID3-Tags aller markierter Dateien neu eingelesen werden?";

// The chosen index i becomes flag bit 1 << i in ChangeFlags, so this order fixes which bit each
// caption sets: the third entry is bit 4.
constexpr const char* kFlagChoices[] = {"Gebrannt", "Beschädigt", "Korrekte Länge", "Remixed"};

// Only an existing regular file counts; an empty path, a folder or a failed stat gives false.
bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Strips spaces and tabs only; a text made of nothing else becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// "Song (3.45)" -> "Song": a trailing group of digits and dots in parentheses.
std::string WithoutLengthSuffix(const std::string& title) {
  std::string t = Trim(title);
  // Only titles ending in ')' are candidates; the last '(' opens the group.
  if (t.empty() || t.back() != ')') return t;
  const auto open = t.rfind('(');
  if (open == std::string::npos) return t;
  // The text between that '(' and the closing ')'. With "Song ()" it is empty, passes the digit
  // check, and the result is "Song".
  const std::string inner = t.substr(open + 1, t.size() - open - 2);
  for (const char c : inner)
    if ((c < '0' || c > '9') && c != '.') return t;
  return Trim(t.substr(0, open));
}

// Only these five text fields decide whether a step changed a song; flags, play count and the
// other fields are not compared.
bool SameTexts(const TID3Tag& a, const TID3Tag& b) {
  return a.Title == b.Title && a.Artist == b.Artist && a.Album == b.Album && a.Year == b.Year &&
         a.Comment == b.Comment;
}

}  // namespace

// kSelectAll gives every index, kSelectMarked the rows selected in the song list view (none when
// no view is linked), and an index within range just that song; any other value gives an empty
// list.
std::vector<int> TMusicDatabase::SelectedSongs(int selection) const {
  std::vector<int> songs;
  if (selection == kSelectAll) {
    for (int i = 0; i < Count(); ++i) songs.push_back(i);
  } else if (selection == kSelectMarked) {
    if (songListView_ != nullptr)
      for (int i = 0; i < Count(); ++i)
        if (songListView_->IsSelected(i)) songs.push_back(i);
  } else if (selection >= 0 && selection < Count()) {
    songs.push_back(selection);
  }
  return songs;
}

int TMusicDatabase::TagCommand(int selection, int kind) {
  // Kinds outside the tk range and an empty selection do nothing and report 0 songs stored.
  if (kind < tkRemoveTags || kind > tkRemoveLengthSuffix) return 0;
  std::vector<int> songs = SelectedSongs(selection);
  if (songs.empty()) return 0;
  // Both file-writing kinds ask for confirmation first, as does a plain reread; declining returns
  // 0.
  if (kind == tkRemoveTags || kind == tkWriteTags) {
    if (!messages_.WarnMessage(kAskRemove)) return 0;
  } else if (kind == tkReread) {
    if (!messages_.WarnMessage(kAskReread)) return 0;
  }
  // A single song runs without a write batch and passes false to RunBulk.
  const bool single = songs.size() == 1;
  // Keys, not indices: a stored song may move to another row.
  std::vector<std::string> keys;
  keys.reserve(songs.size());
  for (const int i : songs) keys.push_back(Songs(i).FileName);

  auto step = [&](const std::string& key) -> bool {
    // The row is looked up again for each key; a song no longer in the database is skipped and not
    // counted.
    const int index = IndexOfFile(key);
    if (index < 0) return false;
    TID3Tag tag = Songs(index);
    bool force = false;
    std::string path;
    switch (kind) {
      case tkRemoveTags:
        // The tag is stripped from the file only when renameAndMove_ is set. The database copy
        // stays as it is, so the step ends at the comparison below and counts as not stored.
        if (renameAndMove_ && ResolveKey(key, false, path) && IsFile(path)) RemoveID3Tag(path, true, true);
        break;
      case tkWriteTags: {
        // The opened file is let go before writing, and UndoReleaseOpenedFile runs afterwards even
        // when the path did not resolve.
        ReleaseOpenedFile(key);
        if (ResolveKey(key, false, path) && IsFile(path)) {
          if (renameAndMove_) SaveID3Tag(path, tag, true, !IsMpegFile(path));
          TID3Tag fromFile;
          TReadID3TagOptions options;
          options.AddTime = tag.AddTime;
          // Reading the file back puts into the database what the file now holds, keeping the
          // song's AddTime.
          ReadID3Tag(path, fromFile, options);
          CopyID3Data(tag, fromFile, 0);
        }
        UndoReleaseOpenedFile(tag);
        break;
      }
      case tkSwapTitleArtist: std::swap(tag.Title, tag.Artist); break;
      case tkSwapArtistAlbum: std::swap(tag.Artist, tag.Album); break;
      case tkSwapAlbumTitle: std::swap(tag.Album, tag.Title); break;
      case tkSwapAlbumComment: std::swap(tag.Album, tag.Comment); break;
      case tkClearZeroYear:
        if (tag.Year == "0") tag.Year.clear();
        break;
      case tkRereadFolder:
      case tkRereadNumbers:
      case tkReread: {
        if (!ResolveKey(key, false, path) || !IsFile(path)) break;
        TReadID3TagOptions options;
        options.AddTime = tag.AddTime;
        options.CleanOption = true;
        // The three reread kinds differ only in these two options; all three use CleanOption.
        options.FolderOption = kind == tkRereadFolder;
        options.NumberOption = kind == tkRereadNumbers;
        TID3Tag fromFile;
        ReadID3Tag(path, fromFile, options);
        // The database's own fields (play count, flags, main genre, date) stay.
        CopyID3Data(tag, fromFile, kind == tkReread ? 2 : 0);
        // A folder reread is stored even when the five compared fields come out the same.
        force = kind == tkRereadFolder;
        break;
      }
      case tkRemoveLengthSuffix: tag.Title = WithoutLengthSuffix(tag.Title); break;
      default: break;
    }
    // Unchanged text fields mean no update and no count, except for a forced folder reread.
    if (!force && SameTexts(tag, Songs(index))) return false;
    UpdateMP3(key, index, true, tag);
    return true;
  };

  // Written tags are read back at once: those saves are not grouped.
  std::optional<TTagWriteBatch> batch;
  // The batch lives until return, so it spans every save that RunBulk makes; it is left out for
  // tkWriteTags and for a single song.
  if (kind != tkWriteTags && !single) batch.emplace(JournalFolderOf(fileName_));
  const int stored =
      RunBulk(keys, !single,
              selection == kSelectAll ? "ID3-Tag aller Songs bearbeiten" : "ID3-Tag aller markierter Songs bearbeiten",
              step);
  // Runs after every bulk run, also when nothing was stored.
  SaveIfAutoSaveAll();
  return stored;
}

int TMusicDatabase::SetFlag(int selection, std::uint32_t flag) { return ChangeFlags(selection, flag, true); }
int TMusicDatabase::RemoveFlag(int selection, std::uint32_t flag) { return ChangeFlags(selection, flag, false); }

int TMusicDatabase::ChangeFlags(int selection, std::uint32_t flag, bool set) {
  // A zero flag means the user is asked; cancelling or a choice outside 0..3 returns 0.
  if (flag == 0) {
    int choice = 0;
    const std::vector<std::string> choices(std::begin(kFlagChoices), std::end(kFlagChoices));
    if (!messages_.ChooseItem(set ? "Flag setzen" : "Flag entfernen",
                              set ? "Welches Flag soll gesetzt werden?" : "Welches Flag soll entfernt werden?", choices,
                              choice) ||
        choice < 0 || choice > 3)
      return 0;
    // Example: choosing index 2 gives flag 4.
    flag = 1u << choice;
  }
  const std::vector<int> songs = SelectedSongs(selection);
  if (songs.empty()) return 0;
  std::vector<std::string> keys;
  for (const int i : songs) keys.push_back(Songs(i).FileName);

  auto step = [&](const std::string& key) -> bool {
    const int index = IndexOfFile(key);
    if (index < 0) return false;
    TID3Tag tag = Songs(index);
    // Setting ORs the bit in and removing masks it out; a song already in the wanted state returns
    // false and is not counted.
    const std::uint32_t flags = set ? (tag.Flags | flag) : (tag.Flags & ~flag);
    if (flags == tag.Flags) return false;
    tag.Flags = flags;
    // HasFlag8 mirrors the kFlagRemixed bit after every change, also when a different bit changed.
    tag.HasFlag8 = (flags & kFlagRemixed) != 0;
    UpdateMP3(key, index, true, tag);
    return true;
  };

  std::optional<TTagWriteBatch> batch;
  // Only a negative selection gets a write batch and a grouped RunBulk; a single row index writes
  // directly.
  if (selection < 0) batch.emplace(JournalFolderOf(fileName_));
  const bool all = selection == kSelectAll;
  const int stored =
      RunBulk(keys, selection < 0,
              set ? (all ? "Flag für alle Songs setzen" : "Flag für alle markierten Songs setzen")
                  : (all ? "Flag für alle Songs entfernen" : "Flag für alle markierten Songs entfernen"),
              step);
  SaveIfAutoSaveAll();
  return stored;
}
