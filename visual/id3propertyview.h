#pragma once
// TID3PropertyView: the properties of the marked songs on three pages:
// "Allgemein" (path, tag fields, popularity, date, flags, ...; for several
// songs count, sizes and lengths; for one song with a picture in its ID3v2
// tag the cover beside them), "Details" (the format figures; for two
// songs a compare grid "Variable" / "Erster Wert" / "Zweiter Wert") and
// "ID3v2 Tag" (every value the tag readers report, under its German name).

#include <QTabWidget>
#include <cstdint>
#include <vector>

#include "core/database/viewlinks.h"
#include "visual/componentwatch.h"

class QLabel;
class QTreeWidget;
class TMusicDatabase;

inline constexpr const char* kNoDataText = "<Keine Daten zum Anzeigen vorhanden>";

class TID3PropertyView final : public QTabWidget, public TPropertyViewLink, public TMarksListener {
  Q_OBJECT
public:
  explicit TID3PropertyView(QWidget* parent = nullptr);
  ~TID3PropertyView() override;

  TMusicDatabase* MusicDatabase() const { return db_; }
  void SetMusicDatabase(TMusicDatabase* db);

  // The rows of a page (0 Allgemein, 1 Details, 2 ID3v2 Tag) as "name\tvalue[\tvalue]".
  QStringList PageRows(int page) const;
  QTreeWidget* Page(int page) const { return pages_[page]; }
  // The cover beside the first page (hidden when the song has none).
  QLabel* Cover() const { return cover_; }

  // ---- TPropertyViewLink / TMarksListener
  void Refresh() override;
  void MarksChanged() override { Refresh(); }

private:
  void Detach();
  void ShowNothing();
  void ShowOne(int index);
  void ShowTwo(int first, int second);
  void ShowMany(const std::vector<int>& songs);

  TMusicDatabase* db_ = nullptr;
  TComponentWatch watch_;
  void ShowCover(const std::vector<std::uint8_t>& picture);

  QTreeWidget* pages_[3] = {};
  QLabel* cover_ = nullptr;
};
