#pragma once
// TMusicOverview: one overview list of the database (artists, albums, year
// groups, length groups or main genres) with its song counts. The model reads
// the database's list; the overview events keep it current item by item.
// Dropping marked songs from the song list on an item gives them its value.

#include <QAbstractTableModel>
#include <QTableView>

#include "core/database/databasetypes.h"
#include "toolsapi/messages.h"
#include "visual/componentwatch.h"

class TMusicDatabase;
class TOverviewList;

inline constexpr const char* kOverviewDropQuestion =
    "Es werden nun alle markierten Songs an den gewünschten Eintrag in der Overview-Liste angepasst. Fortfahren?";
inline constexpr const char* kOverviewGenreNotFound = "Genre nicht in der internen Tabelle gefunden";
inline constexpr const char* kOverviewLengthRefused = "Länge kann nicht per Drag&Drop angepasst werden";
inline constexpr const char* kOverviewYearRefused = "Jahr kann nicht per Drag&Drop angepasst werden";

class TOverviewModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TOverviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void SetSource(TMusicDatabase* db, TOVType type);
  void Reload();
  void Inserted(int index);
  void Deleted(int index);
  void Updated(int index);

  // The item's caption as shown (genres by name).
  QString Caption(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  const TOverviewList* List() const;
  TMusicDatabase* db_ = nullptr;
  TOVType type_ = TOVType::ovArtist;
  int rows_ = 0;
};

class TMusicOverview final : public QTableView {
  Q_OBJECT
public:
  explicit TMusicOverview(TMessageFunctions& messages, QWidget* parent = nullptr);
  ~TMusicOverview() override;

  TMusicDatabase* MusicDatabase() const { return db_; }
  void SetMusicDatabase(TMusicDatabase* db);
  TOVType OVType() const { return type_; }
  void SetOVType(TOVType type);

  TOverviewModel& Model() { return model_; }
  // Gives the marked songs the value of item `row` (the drop), after the
  // question; true when songs were changed.
  bool AssignMarkedTo(int row);

signals:
  // The user chose an item (double click or Enter): its caption as stored.
  void ItemActivated(TOVType type, const QString& caption);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void Detach();

  TMessageFunctions& messages_;
  TOverviewModel model_;
  TMusicDatabase* db_ = nullptr;
  TOVType type_ = TOVType::ovArtist;
  TComponentWatch watch_;
  std::uint64_t tokens_[5] = {};
};
