#pragma once
// Reading songs back from a backup CD or a folder of new songs: each file is
// compared with the database's songs ("artist - title", lower-cased, CompStr)
// and listed with its best match; the list that the user keeps is copied into
// the genre folders (never over an existing file) and added to the database.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/database/textbounds.h"
#include "metadata/id3tag.h"

class TMusicDatabase;

inline constexpr double kBackupMatchThreshold = 70.0;
// Sizes that differ by at most this many bytes count as "nearly" the same file.
inline constexpr std::int64_t kBackupNearSize = 8192;
inline constexpr const char* kBackupNoMatch = "000%: <keine mögliche Übereinstimmung>";
inline constexpr const char* kBackupReadError = "(CD-Fehler)";
inline constexpr const char* kBackupWindowCaption =
    "Folgende Songs werden zur Datenbank hinzugefügt (* = Identische Datei gefunden)";

// One found file and its best match.
struct TBackupRow {
  std::string FileName;  // the file on the medium or in the folder
  TID3Tag Tag;           // its tag (main genre and artist as adjusted)
  int Match = -1;        // database index of the best match at 70 or more
  double Similarity = 0;
  int SizeMark = 0;      // 3 equal sizes, 2 within 8192 bytes, 1 otherwise, 0 no match or no file
  bool ReadError = false;
  std::string Caption;   // the "Übereinstimmung" column
};

// The best database song for each compared text. Texts are lower-cased
// "artist - title"; the highest CompStr wins, the first on a tie, and only a
// value of 70 or more counts. Pairs whose lengths or characters keep them
// below 70 (or below the best found so far) are never compared.
class TBackupMatcher {
public:
  explicit TBackupMatcher(std::vector<std::string> songTexts);
  // The index (-1 when nothing reaches 70) and its similarity.
  int Best(const std::string& text, double& similarity) const;
  // The same by comparing every song.
  int BestNaive(const std::string& text, double& similarity) const;
  long long Compared() const { return compared_; }

private:
  std::vector<std::string> texts_;
  std::vector<std::vector<std::size_t>> byLength_;  // code-point length -> indices, ascending
  std::vector<TTextProfile> profiles_;
  mutable long long compared_ = 0;
};

// The compared text of a record.
std::string BackupText(const TID3Tag& tag);
// "(***) ", "(**) ", "(*) " or "" for a size mark.
std::string SizeMarkText(int mark);
// The caption of a row from its match, similarity and size mark.
std::string BackupCaption(const TMusicDatabase& db, const TBackupRow& row);
// The genre column: the main genre's folder name.
std::string BackupGenreText(const TMusicDatabase& db, const TID3Tag& tag);

// The main genre the database gives an artist: the first song of that artist
// (ASCII case ignored) with a main genre, else the most similar artist's
// (CompStr at least 60, the first on a tie) among the songs other than
// `exceptIndex`. 0 when none; `artist` receives the supplying song's artist.
int GenreFromDatabase(const TMusicDatabase& db, const std::string& forArtist, int exceptIndex, std::string& artist,
                      double* similarity = nullptr);

class TBackupImport {
public:
  TBackupImport(TMusicDatabase& db, bool newSongs) : db_(db), newSongs_(newSongs) {}
  TMusicDatabase& Database() { return db_; }
  bool NewSongs() const { return newSongs_; }
  const std::string& Source() const { return source_; }

  // Reads the files (with progress; a cancel keeps the rows made so far).
  void Read(const std::string& source, const std::vector<std::string>& files);
  std::vector<TBackupRow>& Rows() { return rows_; }
  const std::vector<TBackupRow>& Rows() const { return rows_; }
  // Recomputes a row's match and caption (after its tag changed).
  void Rematch(TBackupRow& row);
  // Removes the rows of the given indices.
  void RemoveRows(std::vector<int> indices);

  // Applies a corrections file's entries to the rows; the number of rows changed
  // or removed. Throws EMusicDatabaseException for a file that is not one.
  int ApplyCorrections(const std::string& fileName);

  // Copies every row's file into MP3MoveRootDir + genre folder (a taken name
  // gets " (n)"), adds the copies and shows the change report. False when the
  // user ended it at a failed copy. `copied` receives the new files.
  bool TakeOver(std::vector<std::string>* copied = nullptr);

private:
  const TBackupMatcher& Matcher();
  TMusicDatabase& db_;
  bool newSongs_;
  std::string source_;
  std::vector<TBackupRow> rows_;
  std::unique_ptr<TBackupMatcher> matcher_;
  int matcherCount_ = -1;
};

// The commands "Songs von einer Backup-CD wieder einlesen" (newSongs false:
// a CD drive or removable disk) and "Nach neuen Songs suchen" (a folder). The
// source is asked for unless given. The list goes to the database's
// OnBackupImport (the window), which returns true to take it over; without a
// window the user is asked. Returns the number of songs added.
int ImportBackupCD(TMusicDatabase& db, bool newSongs, const std::string& source = "");
