#pragma once
// TVisPlayList: the playlist's entries in order, the current one marked. A
// double click (or Enter) plays an entry, Delete removes the selected ones and
// dragging moves entries to another place in the list.

#include <QAbstractListModel>
#include <QListView>

#include "core/playlist/playlisttypes.h"

class TPlayList;
class TVisResources;

class TPlayListModel final : public QAbstractListModel {
  Q_OBJECT
public:
  explicit TPlayListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  void SetPlayList(TPlayList* playList);
  void SetResources(const TVisResources* resources) { resources_ = resources; }
  void Reload();
  // The text shown for an entry: "Artist - Title" from its record, else the file's name.
  QString EntryText(int row) const;
  bool IsCurrent(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

private:
  TPlayList* playList_ = nullptr;
  const TVisResources* resources_ = nullptr;
  int rows_ = 0;
};

class TVisPlayList final : public QListView, public TVisPlayListLink {
  Q_OBJECT
public:
  explicit TVisPlayList(QWidget* parent = nullptr);
  ~TVisPlayList() override;

  TPlayList* PlayList() const { return playList_; }
  void SetPlayList(TPlayList* playList);
  void SetResources(const TVisResources* resources);
  TPlayListModel& Model() { return model_; }

  // Plays the entry; false when its file was not found.
  bool PlayRow(int row);

  // ---- TVisPlayListLink
  void Refresh() override;
  int FocusedIndex() const override;
  void RemoveSelected() override;
  void PlayListGone() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void Detach();

  TPlayListModel model_;
  TPlayList* playList_ = nullptr;
  std::uint64_t changeToken_ = 0;
};
