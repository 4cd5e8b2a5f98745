/*
 * Shows a playlist in a QListView and lets the user reorder, play and delete its entries.
 * TPlayListModel keeps only a cached row count, which changes solely in Reload; every other value
 * is read live from the playlist. Dragging packs the dragged row numbers as text, and a drop
 * rebuilds the wanted order and reaches it through single Move calls on the playlist. TVisPlayList
 * registers itself as the playlist's link and subscribes to its OnChange so that any change ends
 * in Refresh; Detach undoes both before another playlist is bound or the view is destroyed.
 */
#include "visual/visplaylist.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

#include "core/playlist/playlist.h"
#include "visual/visresources.h"

namespace {

constexpr const char* kEntryMime = "application/x-melvox-playlist-rows";

}  // namespace

void TPlayListModel::SetPlayList(TPlayList* playList) {
  playList_ = playList;
  Reload();
}

void TPlayListModel::Reload() {
  beginResetModel();
  // rowCount returns this cached value, so views see added or removed entries only after a Reload.
  rows_ = playList_ != nullptr ? playList_->Count() : 0;
  endResetModel();
}

bool TPlayListModel::IsCurrent(int row) const {
  // Entries are compared by their text, so every row holding the current entry's file is marked;
  // an empty current entry marks none.
  return playList_ != nullptr && row >= 0 && row < playList_->Count() && !playList_->CurrentEntry().empty() &&
         playList_->Entry(row) == playList_->CurrentEntry();
}

QString TPlayListModel::EntryText(int row) const {
  if (playList_ == nullptr || row < 0 || row >= playList_->Count()) return {};
  // No record, or a record with an artist but no title, falls through to the file name.
  if (const TID3Tag* tag = playList_->EntryRecord(row)) {
    if (!tag->Artist.empty() && !tag->Title.empty())
      return QString::fromStdString(tag->Artist + " - " + tag->Title);
    if (!tag->Title.empty()) return QString::fromStdString(tag->Title);
  }
  // For example "/music/a.b.mp3" gives "a.b".
  return QFileInfo(QString::fromStdString(playList_->Entry(row))).completeBaseName();
}

int TPlayListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant TPlayListModel::data(const QModelIndex& index, int role) const {
  // Checked against the live count because rows_ can lag behind the playlist until the next
  // Reload.
  if (!index.isValid() || playList_ == nullptr || index.row() >= playList_->Count()) return {};
  switch (role) {
    // Numbers start at 1: row 0 shows as "1. Artist - Title".
    case Qt::DisplayRole: return QString::number(index.row() + 1) + ". " + EntryText(index.row());
    case Qt::ToolTipRole: return QString::fromStdString(playList_->Entry(index.row()));
    case Qt::FontRole:
      if (IsCurrent(index.row())) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::DecorationRole:
      if (IsCurrent(index.row()) && resources_ != nullptr) return resources_->Icon(kImagePlay);
      return {};
    default: return {};
  }
}

Qt::ItemFlags TPlayListModel::flags(const QModelIndex& index) const {
  // The invalid index is the list's empty area, which accepts drops but cannot be dragged.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TPlayListModel::mimeTypes() const { return {kEntryMime}; }

QMimeData* TPlayListModel::mimeData(const QModelIndexList& indexes) const {
  auto* mime = new QMimeData;
  QByteArray rows;
  // One decimal row number per line: rows 2 and 5 give "2\n5\n". Qt's drag machinery takes
  // ownership of the returned object.
  for (const QModelIndex& i : indexes) rows += QByteArray::number(i.row()) + '\n';
  mime->setData(kEntryMime, rows);
  return mime;
}

bool TPlayListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                  const QModelIndex& parent) {
  if (playList_ == nullptr || action != Qt::MoveAction || !data->hasFormat(kEntryMime)) return false;
  std::vector<int> rows;
  for (const QByteArray& line : data->data(kEntryMime).split('\n'))
    if (!line.isEmpty()) rows.push_back(line.toInt());
  // Sorting must come first: unique removes only adjacent duplicates, and binary_search below
  // needs sorted rows.
  std::sort(rows.begin(), rows.end());
  const int count = playList_->Count();
  rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int r) { return r < 0 || r >= count; }), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return false;
  // A row of 0 or more is a drop between rows; -1 with a valid parent is a drop onto an item,
  // which lands before it; anything else lands at the end.
  int target = row >= 0 ? row : parent.isValid() ? parent.row() : count;
  // The wanted order: the other entries, with the moved ones (in their order)
  // where the drop landed.
  std::vector<int> order;
  for (int i = 0; i < count; ++i)
    if (!std::binary_search(rows.begin(), rows.end(), i)) order.push_back(i);
  // The target counts original positions, so moved rows above it shift it up. Example: 5 entries,
  // rows {1,3}, target 4: the others are [0,2,4], two rows lie below the target, and inserting at
  // 2 gives [0,2,1,3,4].
  const auto below = std::count_if(rows.begin(), rows.end(), [target](int r) { return r < target; });
  order.insert(order.begin() + (target - below), rows.begin(), rows.end());
  // Reach it with single moves, tracking where each original entry is now.
  std::vector<int> current(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) current[static_cast<std::size_t>(i)] = i;
  // For each position p, the entry wanted there is found at p or later and moved to p; current
  // mirrors the playlist, with Move taken as remove-at-from, insert-at-p. In the example, p=1
  // wants 2, found at 2, so Move(2,1) gives [0,2,1,3,4] and the rest are already in place.
  for (int p = 0; p < count; ++p) {
    const auto it = std::find(current.begin() + p, current.end(), order[static_cast<std::size_t>(p)]);
    const int from = static_cast<int>(it - current.begin());
    if (from == p) continue;
    playList_->Move(from, p);
    const int moved = *it;
    current.erase(it);
    current.insert(current.begin() + p, moved);
  }
  Reload();
  return false;  // the view must not remove the dragged rows itself
}

// ---- View

TVisPlayList::TVisPlayList(QWidget* parent) : QListView(parent) {
  setModel(&model_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setAlternatingRowColors(true);
  setUniformItemSizes(true);
  setIconSize(QSize(16, 16));
  // Activation of an invalid index is ignored.
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) PlayRow(index.row());
  });
}

TVisPlayList::~TVisPlayList() { Detach(); }

// The playlist's link is cleared only while it still points here, so a view bound to the same
// playlist later keeps its link.
void TVisPlayList::Detach() {
  if (playList_ == nullptr) return;
  playList_->OnChange.Remove(changeToken_);
  if (playList_->VisPlayList() == this) playList_->SetVisPlayList(nullptr);
  playList_ = nullptr;
}

void TVisPlayList::SetPlayList(TPlayList* playList) {
  // Rebinding the same playlist would add a second OnChange handler.
  if (playList == playList_) return;
  Detach();
  playList_ = playList;
  if (playList_ != nullptr) {
    playList_->SetVisPlayList(this);
    // The token lets Detach remove exactly this handler.
    changeToken_ = playList_->OnChange.Add([this](TComponent*, int, TChangeType) { Refresh(); });
  }
  model_.SetPlayList(playList_);
}

void TVisPlayList::SetResources(const TVisResources* resources) {
  model_.SetResources(resources);
  viewport()->update();
}

bool TVisPlayList::PlayRow(int row) {
  if (playList_ == nullptr || row < 0 || row >= playList_->Count()) return false;
  try {
    // The repaint moves the bold current-entry mark; an exception becomes an error message and a
    // false result.
    const bool ok = playList_->PlayEntry(row, false, true, false, true);
    viewport()->update();
    return ok;
  } catch (const std::exception& e) {
    playList_->Messages().ErrMessage(e.what());
    return false;
  }
}

void TVisPlayList::Refresh() {
  // Read before Reload, because a model reset clears the current index.
  const int focused = FocusedIndex();
  // Same count: only repaint for changed text or mark. Changed count: reset, then restore the
  // focused row without selecting it.
  if (playList_ == nullptr || model_.rowCount() != playList_->Count()) {
    model_.Reload();
    if (focused >= 0 && focused < model_.rowCount())
      selectionModel()->setCurrentIndex(model_.index(focused), QItemSelectionModel::NoUpdate);
  } else {
    viewport()->update();
  }
}

int TVisPlayList::FocusedIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TVisPlayList::RemoveSelected() {
  if (playList_ == nullptr) return;
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  // Deleting from the highest row down keeps the lower rows still to delete in place: rows 1 and 3
  // delete 3, then 1.
  std::sort(rows.rbegin(), rows.rend());
  for (const int r : rows)
    if (r < playList_->Count()) playList_->Delete(r);
  model_.Reload();
}

void TVisPlayList::PlayListGone() {
  // Only the pointers are dropped; the playlist is not called on, unlike Detach.
  playList_ = nullptr;
  model_.SetPlayList(nullptr);
}

void TVisPlayList::keyPressEvent(QKeyEvent* event) {
  // Delete and Enter are consumed here; every other key goes to QListView.
  if (event->key() == Qt::Key_Delete) {
    RemoveSelected();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    PlayRow(FocusedIndex());
    return;
  }
  QListView::keyPressEvent(event);
}
