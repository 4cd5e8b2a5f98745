#pragma once
// The table model behind TMusicListView: it keeps only the row count and asks
// the database for every cell when the view draws it.

#include <QAbstractTableModel>
#include <cstdint>
#include <set>

class TMusicDatabase;
class TVisResources;

// Column order of the song list.
enum TMusicListColumn : int {
  mlcTitle, mlcArtist, mlcLength, mlcGenre, mlcAlbum, mlcComment, mlcYear, mlcPlayCount, mlcDate, mlcFlags,
  kMusicListColumnCount
};

// Caption and default width of each column.
const char* MusicListColumnCaption(int column);
int MusicListColumnWidth(int column);

// The text of the flags column: the flag bits shown (mask) in the order
// "Auf CD gebrannt", "Beschädigt", "Länge korrekt", "Remixed"; "(keine)" for none.
QString FlagsText(std::uint32_t flags, std::uint32_t shownMask = 0xF);
// A day count (days since 30 December 1899) as "dd.mm.yyyy hh:mm"; "-" for -1.
QString DateText(double dayCount);

class TMusicListModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TMusicListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetDatabase(TMusicDatabase* db) { db_ = db; }
  void SetResources(const TVisResources* resources) { resources_ = resources; }
  // The flags the flags column shows (bit mask).
  void SetShownFlags(std::uint32_t mask) { shownFlags_ = mask; }
  std::uint32_t ShownFlags() const { return shownFlags_; }
  // Text alignment per column: 0 left, 1 right, 2 centred.
  int Alignment(int column) const;
  void SetAlignment(int column, int alignment);

  // A new row count: the model is reset (the view restores selection itself).
  void SetRowCount(int count);
  // Forgets which removable media are present (CD songs change their look).
  void MediaChanged() { mediaKnown_ = false; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  QString CellText(int row, int column) const;

private:
  QVariant RowIcon(int row) const;
  bool MediumPresent(std::uint32_t serial) const;

  TMusicDatabase* db_ = nullptr;
  const TVisResources* resources_ = nullptr;
  int rows_ = 0;
  std::uint32_t shownFlags_ = 0xF;
  int alignments_[kMusicListColumnCount] = {0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
  mutable bool mediaKnown_ = false;
  mutable std::set<std::uint32_t> presentSerials_;
};

// The drag format of marked songs: their row indices, one per line.
inline constexpr const char* kSongIndexMime = "application/x-melvox-song-indices";
