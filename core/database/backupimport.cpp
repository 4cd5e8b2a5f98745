/*
 * Reads each found file's tag, fills a missing main genre from the database's artists, and matches
 * the file to a database song by the similarity of lower-cased "artist - title" texts, marking how
 * closely the file sizes agree. TGenreFinder indexes the database's artists once per Read, and
 * TBackupMatcher buckets the song texts by code-point length so that Best skips songs whose length
 * or character bounds cannot reach 70 or beat the best found so far. TBackupImport holds the rows.
 * Rematch must follow every tag change so that Match, SizeMark and Caption agree. TakeOver copies
 * the kept rows into genre folders and adds them to the database.
 */
#include "core/database/backupimport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "core/database/corrections.h"
#include "core/database/duplicates.h"
#include "core/database/filecopy.h"
#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"
#include "metadata/readid3tag.h"
#include "metadata/saveid3tag.h"
#include "toolsapi/compstr.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"

namespace {

namespace fs = std::filesystem;

// The least CompStr value at which another artist's genre is taken, in TGenreFinder and
// GenreFromDatabase alike.
constexpr double kGenreArtistThreshold = 60.0;

// Used as a cap on CompStr for two texts of these lengths: a pair is skipped when the cap is below
// the threshold or the best value so far.
double LengthBound(std::size_t a, std::size_t b) { return LengthSimilarityBound(a, b); }

// -1 for an empty path, a failed stat, or anything that is not a regular file such as a directory;
// callers treat any negative size as "no file".
std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size)
                                                                                : -1;
}

// The genre lookup of the import over the distinct artists of the database:
// the same answers as walking the songs, in a fraction of the comparisons.
class TGenreFinder {
public:
  // Only songs with a main genre are indexed. emplace never overwrites, so firstByLower_ keeps the
  // first song of each lower-cased artist, and artists_ holds each exact spelling once, in
  // database order, with its first song.
  explicit TGenreFinder(const TMusicDatabase& db) {
    std::map<std::string, std::size_t> byText;
    for (int i = 0; i < db.Count(); ++i) {
      const TID3Tag& t = db.Songs(i);
      if (t.MainGenre == 0) continue;
      firstByLower_.emplace(AsciiLower(t.Artist), i);
      if (byText.emplace(t.Artist, artists_.size()).second) artists_.push_back({t.Artist, Utf8Length(t.Artist), i});
    }
    // Only a pointer is kept, so the finder must not outlive the database; Read builds it on the
    // stack.
    db_ = &db;
  }

  // A case-insensitive exact hit wins at once; otherwise the distinct artists are scored and the
  // best at 60 or more supplies the genre.
  int Genre(const std::string& artist, std::string& supplier) const {
    const auto it = firstByLower_.find(AsciiLower(artist));
    int index = it == firstByLower_.end() ? -1 : it->second;
    if (index < 0) {
      const std::size_t len = Utf8Length(artist);
      double best = -1;
      for (const auto& a : artists_) {
        // best starts at -1, so the length cap is first tested against 60 and afterwards against
        // the best so far. A cap equal to best is still compared, because it can tie.
        if (LengthBound(len, a.length) < std::max(best, kGenreArtistThreshold)) continue;
        const double s = CompStr(a.text, artist);
        // A tie goes to the artist whose first song comes earlier, which is also the song an
        // in-order walk with a strict comparison would keep.
        if (s > best || (s == best && a.first < index)) {
          best = s;
          index = a.first;
        }
      }
      if (best < kGenreArtistThreshold) index = -1;
    }
    if (index < 0) return 0;
    // The supplier receives the database's spelling of the artist; Read writes it into the tag, so
    // the match text uses that spelling.
    supplier = db_->Songs(index).Artist;
    return db_->Songs(index).MainGenre;
  }

private:
  struct TArtist {
    std::string text;
    std::size_t length;
    int first;  // the first song of this artist with a main genre
  };
  const TMusicDatabase* db_ = nullptr;
  std::map<std::string, int> firstByLower_;
  std::vector<TArtist> artists_;
};

}  // namespace

// ---- Matcher

TBackupMatcher::TBackupMatcher(std::vector<std::string> songTexts) : texts_(std::move(songTexts)) {
  // Indices are pushed in ascending order, so every length bucket lists its songs by ascending
  // index, which Best relies on when breaking ties.
  profiles_.reserve(texts_.size());
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    profiles_.push_back(MakeTextProfile(texts_[i]));
    const std::size_t len = profiles_.back().length;
    if (byLength_.size() <= len) byLength_.resize(len + 1);
    byLength_[len].push_back(i);
  }
}

int TBackupMatcher::Best(const std::string& text, double& similarity) const {
  const TTextProfile profile = MakeTextProfile(text);
  const std::size_t len = profile.length;
  // Lengths nearest to the text's first: a good match found early lets the
  // bound skip the farther buckets.
  std::vector<std::size_t> order;
  // Only non-empty buckets whose length cap reaches 70 are visited at all.
  for (std::size_t l = 0; l < byLength_.size(); ++l)
    if (!byLength_[l].empty() && LengthBound(len, l) >= kBackupMatchThreshold) order.push_back(l);
  // Highest cap first; the stable sort keeps buckets with equal caps in ascending length order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return LengthBound(len, a) > LengthBound(len, b); });
  double best = -1;
  long long bestIndex = -1;
  for (const std::size_t l : order) {
    const double bound = LengthBound(len, l);
    // The caps fall from here on, so no later bucket can beat best. A cap equal to best goes on,
    // since a lower index could still tie.
    if (bound < best) break;  // later buckets are bounded lower still
    for (const std::size_t i : byLength_[l]) {
      // Indices ascend within a bucket, so once the cap only equals best, every later song here
      // could at most tie and would lose to the lower bestIndex.
      if (bound == best && static_cast<long long>(i) > bestIndex) break;  // a tie goes to the first song
      // A second cap from the character profiles, checked before the costly CompStr.
      const double charBound = SimilarityBound(profile, profiles_[i]);
      if (charBound < kBackupMatchThreshold || charBound < best ||
          (charBound == best && static_cast<long long>(i) > bestIndex))
        continue;
      // Counts only the real CompStr calls; it is mutable so that the const Best can count.
      ++compared_;
      const double s = CompStr(text, texts_[i]);
      // Buckets are not visited in index order, so a tie is settled explicitly in favour of the
      // lower index.
      if (s > best || (s == best && static_cast<long long>(i) < bestIndex)) {
        best = s;
        bestIndex = static_cast<long long>(i);
      }
    }
  }
  if (best < kBackupMatchThreshold) {
    // The best value below 70 is still reported; 0 when nothing was compared.
    similarity = best < 0 ? 0 : best;
    return -1;
  }
  similarity = best;
  return static_cast<int>(bestIndex);
}

// The reference result: the strict comparison keeps the first song on a tie.
int TBackupMatcher::BestNaive(const std::string& text, double& similarity) const {
  double best = -1;
  int bestIndex = -1;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const double s = CompStr(text, texts_[i]);
    if (s > best) {
      best = s;
      bestIndex = static_cast<int>(i);
    }
  }
  similarity = best < 0 ? 0 : best;
  return best >= kBackupMatchThreshold ? bestIndex : -1;
}

// ---- Texts

std::string BackupText(const TID3Tag& tag) { return LowerCase(tag.Artist + " - " + tag.Title); }

std::string SizeMarkText(int mark) {
  switch (mark) {
    case 3: return "(***) ";
    case 2: return "(**) ";
    case 1: return "(*) ";
    default: return "";
  }
}

std::string BackupCaption(const TMusicDatabase& db, const TBackupRow& row) {
  if (row.ReadError) return kBackupReadError;
  if (row.Match < 0 || row.Match >= db.Count()) return kBackupNoMatch;
  const TID3Tag& m = db.Songs(row.Match);
  char head[16];
  // Pads to three digits and floors: 100 gives "100%: ", 7.5 gives "007%: ". The 1e-9 keeps a
  // value such as 84.99999999999 from floating rounding from showing as 084.
  std::snprintf(head, sizeof head, "%.3d%%: ", static_cast<int>(std::floor(row.Similarity + 1e-9)));
  return SizeMarkText(row.SizeMark) + head + m.Artist + " - " + m.Title;
}

std::string BackupGenreText(const TMusicDatabase& db, const TID3Tag& tag) {
  const auto& dirs = db.MP3MoveSubDirs();
  // Genre 0 gives an empty text, a genre beyond the folder list its number, anything else its
  // folder name.
  if (tag.MainGenre == 0 || tag.MainGenre >= dirs.size()) return tag.MainGenre == 0 ? "" : std::to_string(tag.MainGenre);
  return dirs[tag.MainGenre];
}

// The exact pass does not skip exceptIndex; only the similarity pass does. An exact hit reports a
// similarity of 100.
int GenreFromDatabase(const TMusicDatabase& db, const std::string& forArtist, int exceptIndex, std::string& artist,
                      double* similarity) {
  artist.clear();
  const std::string lower = AsciiLower(forArtist);
  for (int i = 0; i < db.Count(); ++i) {
    const TID3Tag& t = db.Songs(i);
    if (t.MainGenre != 0 && AsciiLower(t.Artist) == lower) {
      artist = t.Artist;
      if (similarity != nullptr) *similarity = 100;
      return t.MainGenre;
    }
  }
  double best = -1;
  int index = -1;
  for (int i = 0; i < db.Count(); ++i) {
    const TID3Tag& t = db.Songs(i);
    if (i == exceptIndex || t.MainGenre == 0) continue;
    const double s = CompStr(t.Artist, forArtist);
    // The strict comparison keeps the first song on a tie.
    if (s > best) {
      best = s;
      index = i;
    }
  }
  if (index < 0 || best < kGenreArtistThreshold) return 0;
  artist = db.Songs(index).Artist;
  if (similarity != nullptr) *similarity = best;
  return db.Songs(index).MainGenre;
}

// ---- Import

const TBackupMatcher& TBackupImport::Matcher() {
  // A database change is detected only by the song count; the texts are rebuilt whenever it
  // differs from the count at the last build.
  if (!matcher_ || matcherCount_ != db_.Count()) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(db_.Count()));
    for (int i = 0; i < db_.Count(); ++i) texts.push_back(BackupText(db_.Songs(i)));
    matcher_ = std::make_unique<TBackupMatcher>(std::move(texts));
    matcherCount_ = db_.Count();
  }
  return *matcher_;
}

void TBackupImport::Rematch(TBackupRow& row) {
  // Everything is reset first, so a row with a read error ends with no match and a size mark of 0.
  row.Match = -1;
  row.SizeMark = 0;
  row.Similarity = 0;
  if (!row.ReadError) {
    row.Match = Matcher().Best(BackupText(row.Tag), row.Similarity);
    if (row.Match >= 0) {
      std::string path;
      db_.ResolveKey(db_.Songs(row.Match).FileName, false, path, false);
      const std::int64_t theirs = FileSize(path), ours = FileSize(row.FileName);
      // Example: 5,000,000 against 5,004,000 bytes differ by 4000, at most 8192, so the mark is 2.
      // A mark is set only when both files exist.
      if (theirs >= 0 && ours >= 0)
        row.SizeMark = theirs == ours ? 3 : (std::llabs(theirs - ours) <= kBackupNearSize ? 2 : 1);
    }
  }
  row.Caption = BackupCaption(db_, row);
}

void TBackupImport::Read(const std::string& source, const std::vector<std::string>& files) {
  source_ = source;
  rows_.clear();
  // Built once from the database as it stands, rather than walking all songs for every file.
  const TGenreFinder genres(db_);
  const int n = static_cast<int>(files.size());
  for (int i = 0; i < n; ++i) {
    // Either a true return from Progress or a cancel request ends the loop; the rows read so far
    // stay.
    if (db_.Busy() && (db_.Progress(i, n, 0, 0, true, false, "", newSongs_ ? 7 : 8) || db_.CancelRequested())) break;
    TBackupRow row;
    row.FileName = files[static_cast<std::size_t>(i)];
    TTagReadFailure failure = TTagReadFailure::None;
    TReadID3TagOptions options;
    options.FailIfNotExists = true;
    options.Failure = &failure;
    ReadID3Tag(row.FileName, row.Tag, options);
    // Only failures to open or read count as read errors, or a path that is not a regular file;
    // other tag failures still give a usable row.
    row.ReadError = failure == TTagReadFailure::OpenFailed || failure == TTagReadFailure::ReadFailed ||
                    FileSize(row.FileName) < 0;
    row.Tag.FileName = row.FileName;
    // A genre is filled in only when the file has none, and the artist then takes the database's
    // spelling.
    if (!row.ReadError && row.Tag.MainGenre == 0) {
      std::string supplier;
      const int genre = genres.Genre(row.Tag.Artist, supplier);
      if (genre != 0) {
        row.Tag.MainGenre = static_cast<std::uint8_t>(genre);
        row.Tag.Artist = supplier;
      }
    }
    Rematch(row);
    rows_.push_back(std::move(row));
  }
}

// Sorted, deduplicated and erased from the highest index down, so that each erase leaves the lower
// indices valid; indices out of range are ignored.
void TBackupImport::RemoveRows(std::vector<int> indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    if (*it >= 0 && *it < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + *it);
}

int TBackupImport::ApplyCorrections(const std::string& fileName) {
  std::vector<TCorrection> entries;
  std::string error;
  if (!ReadCorrectionsFile(fileName, entries, error)) throw EMusicDatabaseException(error);
  std::map<std::string, const TCorrection*> byName;
  // Pointers into entries, which outlives the map; of two entries with the same file name, the
  // later one wins.
  for (const auto& c : entries) byName[c.FileName] = &c;
  int changed = 0;
  std::vector<int> removed;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Keyed by the bare file name, so rows with the same name in different folders all take the
    // same entry.
    const auto it = byName.find(ExtractFileName(rows_[i].FileName));
    if (it == byName.end()) continue;
    // Counts removed rows as well as edited ones.
    ++changed;
    if (it->second->Remove) {
      // Removal is deferred so that the indices stay valid while the loop runs.
      removed.push_back(static_cast<int>(i));
      continue;
    }
    TBackupRow& row = rows_[i];
    row.Tag.Artist = it->second->Artist;
    row.Tag.Title = it->second->Title;
    row.Tag.MainGenre = static_cast<std::uint8_t>(it->second->MainGenre);
    Rematch(row);
  }
  RemoveRows(removed);
  return changed;
}

bool TBackupImport::TakeOver(std::vector<std::string>* copied) {
  TDbStringList files(TListOrder::loUnsorted);
  bool completed = true;
  const auto& dirs = db_.MP3MoveSubDirs();
  for (const TBackupRow& row : rows_) {
    if (row.ReadError) continue;
    // A genre beyond the folder list goes to folder 0.
    const std::size_t line = row.Tag.MainGenre < dirs.size() ? row.Tag.MainGenre : 0;
    const std::string folder = db_.MP3MoveRootDir() + (dirs.empty() ? std::string() : dirs[line] + "/");
    const std::string target = folder + ExtractFileName(row.FileName);
    std::error_code ec;
    // Errors are ignored here; a folder that could not be made shows up as a failed copy.
    fs::create_directories(folder, ec);
    std::string written;
    // An empty root directory counts as a failed copy, so the user is asked whether to go on.
    const TCopyResult r = db_.MP3MoveRootDir().empty() ? TCopyResult::crFailed
                                                       : CopyFileToFreeName(row.FileName, target, written, TCopyMode::cmOwnerWritable);
    if (r != TCopyResult::crCopied) {
      if (!db_.Messages().WarnMessage("Die Datei " + row.FileName + " konnte nicht nach " + target +
                                      " kopiert werden. Trotzdem fortfahren?")) {
        // Files copied before this point are still added below.
        completed = false;
        break;
      }
      continue;
    }
    // The copy carries the record as listed (adjusted genre and artist).
    if (db_.RenameAndMoveMP3s()) {
      TID3Tag tag = row.Tag;
      tag.FileName = written;
      SaveID3Tag(written, tag, false, !IsMpegFile(written));
    }
    files.Add(written, row.Tag.MainGenre);
    if (copied != nullptr) copied->push_back(written);
  }
  TChangeReport report;
  // The report stays empty when nothing was copied, and it is shown in either case.
  if (files.Count() > 0) db_.AddMP3s(files, false, &report.Added);
  db_.ShowReport(report);
  return completed;
}

int ImportBackupCD(TMusicDatabase& db, bool newSongs, const std::string& givenSource) {
  db.CheckBusy();
  std::string source = givenSource;
  if (source.empty()) {
    const bool asked = newSongs
                           ? db.Messages().SelectDirectoryEx("Order auswählen", source, "Ordner mit (neuen) Songs auswählen:")
                           : db.Messages().SelectDirectoryEx("CD-Rom-Laufwerk auswählen", source,
                                                             "CD-Rom-Laufwerk oder Wechselplatte auswählen (keine lokalen Ordner):");
    // A cancelled selection or an empty choice adds nothing.
    if (!asked || source.empty()) return 0;
  }
  TBackupImport import(db, newSongs);
  db.StartProgress(newSongs ? "Suche nach neuen Songs" : "Lese Backup-CD ein", false);
  // EndProgress runs on both paths; an exception is rethrown after it.
  try {
    TDbStringList found(TListOrder::loUnsorted);
    db.ScanFolder(source, found, true, false);
    import.Read(source, found.Lines());
  } catch (...) {
    db.EndProgress(false);
    throw;
  }
  db.EndProgress(false);
  if (import.Rows().empty()) return 0;
  const bool takeOver = db.OnBackupImport ? db.OnBackupImport(import)
                                          : db.Messages().WarnMessage("Soll die Liste nun übernommen werden?");
  if (!takeOver) return 0;
  const int before = db.Count();
  import.TakeOver();
  // The difference in the database's song count before and after the take-over.
  return db.Count() - before;
}
