#pragma once
// TComparableFilesDisplayer: the songs that resemble one chosen song (a copy
// of its record is kept), most similar first, one row per song with its
// similarity. Its menu "Song-Vergleich" chooses the candidates (display type),
// the minimum similarity and whether songs of unknown main genre count.

#include <QTreeWidget>
#include <memory>
#include <optional>

#include "core/database/comparablesongs.h"
#include "core/database/viewlinks.h"
#include "metadata/id3tag.h"
#include "toolsapi/menuex.h"
#include "visual/componentwatch.h"
#include "visual/qtmenu.h"

class TMusicDatabase;

// The menu's command numbers.
enum TCFDCommand : int {
  cfcDisplayTypeMenu = 1, cfcDisplayAll = 101,  // 101..106: dtAll..dtSameGenre
  cfcSimilarityMenu = 2, cfcSimilarity0 = 111,  // 111..115: 0, 20, 33, 50, 75 percent
  cfcIgnoreUnknownGenre = 121
};

class TComparableFilesDisplayer final : public QTreeWidget, public TComparableSongsViewLink {
  Q_OBJECT
public:
  explicit TComparableFilesDisplayer(QWidget* parent = nullptr);
  ~TComparableFilesDisplayer() override;

  TMusicDatabase* MusicDatabase() const { return db_; }
  void SetMusicDatabase(TMusicDatabase* db);
  TCFDDisplayType DisplayType() const { return displayType_; }
  void SetDisplayType(TCFDDisplayType value);
  int SimilarSounding() const { return similarSounding_; }
  void SetSimilarSounding(int percent);
  bool IgnoreAllWithUnknownGenre() const { return ignoreUnknownGenre_; }
  void SetIgnoreAllWithUnknownGenre(bool value);
  TMenuExItem& Menu();

  // Chooses the song at `index` of the database (outside the list: none).
  void ShowSong(int index);
  bool HasSong() const { return song_.has_value(); }
  // The database index of a row's song.
  int SongIndex(int row) const;

  // The database changed: the list is filled again once the event loop runs.
  void Refresh() override;

signals:
  // A row was double-clicked: its song's index in the database.
  void SongActivated(int index);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void Fill();
  void Detach();
  void MenuClick(TMenuExItem& item);
  void SyncMenu();

  TMusicDatabase* db_ = nullptr;
  TCFDDisplayType displayType_ = TCFDDisplayType::dtAll;
  int similarSounding_ = 0;
  bool ignoreUnknownGenre_ = false;
  std::optional<TID3Tag> song_;
  bool refreshPending_ = false;
  std::unique_ptr<TMenuExItem> menu_;
  TQtMenuBinder binder_;
  TComponentWatch watch_;
};
