/*
 * Shows one of the database's overview lists as a two-column table of caption and song count. The
 * song list can drop its marked songs onto an item to rewrite their tags. TOverviewModel stores
 * only the row count; every cell is read from the database list when it is drawn. TMusicOverview
 * subscribes to the database's five overview events and keeps the tokens so Detach can remove
 * them. Single insert, delete and update events become row-level model notifications, and anything
 * else resets the model. A drop of song-index data on an item calls AssignMarkedTo, which writes
 * the item's value into each marked song.
 */
#include "visual/musicoverview.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>

#include "core/database/musicdatabase.h"
#include "core/database/overviewgroups.h"
#include "metadata/genres.h"
#include "visual/musiclistmodel.h"

// ---- Model

void TOverviewModel::SetSource(TMusicDatabase* db, TOVType type) {
  db_ = db;
  type_ = type;
  Reload();
}

// Returns the database list for the current type, or null when there is no database; an enum value
// outside the switch also gives null.
const TOverviewList* TOverviewModel::List() const {
  if (db_ == nullptr) return nullptr;
  switch (type_) {
    case TOVType::ovArtist: return &db_->Artists();
    case TOVType::ovAlbum: return &db_->Albums();
    case TOVType::ovYear: return &db_->Years();
    case TOVType::ovLength: return &db_->Lengths();
    case TOVType::ovGenre: return &db_->Genres();
  }
  return nullptr;
}

void TOverviewModel::Reload() {
  beginResetModel();
  const TOverviewList* list = List();
  // The count is cached so rowCount never reaches into the database. Only Reload, Inserted and
  // Deleted change it, each inside its begin/end pair.
  rows_ = list != nullptr ? list->Count() : 0;
  endResetModel();
}

void TOverviewModel::Inserted(int index) {
  const TOverviewList* list = List();
  // Row-level insert happens only when the list grew by exactly one and the index lies in
  // 0..rows_; otherwise the model resets. Example: rows_ 5, list now 6, index 5 appends a row; a
  // list of 7 means a missed event, so Reload.
  if (list == nullptr || index < 0 || index > rows_ || list->Count() != rows_ + 1) {
    Reload();
    return;
  }
  beginInsertRows(QModelIndex(), index, index);
  rows_ = list->Count();
  endInsertRows();
}

void TOverviewModel::Deleted(int index) {
  const TOverviewList* list = List();
  // Mirror of Inserted: the index must be an existing row and the list must have shrunk by exactly
  // one.
  if (list == nullptr || index < 0 || index >= rows_ || list->Count() != rows_ - 1) {
    Reload();
    return;
  }
  beginRemoveRows(QModelIndex(), index, index);
  rows_ = list->Count();
  endRemoveRows();
}

void TOverviewModel::Updated(int index) {
  if (index < 0 || index >= rows_) return;
  // Both columns are announced, since the caption and the count may both change.
  emit dataChanged(this->index(index, 0), this->index(index, 1));
}

QString TOverviewModel::Caption(int row) const {
  const TOverviewList* list = List();
  if (list == nullptr || row < 0 || row >= list->Count()) return {};
  const std::string& text = list->Strings(row);
  // Genre items hold the main genre number as text; a number in range is shown by its name, and
  // anything else falls through to the raw text.
  if (type_ == TOVType::ovGenre) {
    std::int64_t n = 0;
    if (ParseInt(text, n) && n >= 0 && n < kMainGenreCount)
      return QString::fromStdString(MainGenreName(static_cast<unsigned>(n)));
  }
  if (text.empty()) return QStringLiteral("(ohne Angabe)");
  return QString::fromStdString(text);
}

int TOverviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TOverviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TOverviewModel::data(const QModelIndex& index, int role) const {
  const TOverviewList* list = List();
  // Checks against the live list count rather than rows_, so a draw between a list change and its
  // event reads no row past the end.
  if (!index.isValid() || list == nullptr || index.row() >= list->Count()) return {};
  if (role == Qt::DisplayRole) {
    if (index.column() == 0) return Caption(index.row());
    return QString::number(list->Objects(index.row()));
  }
  if (role == Qt::TextAlignmentRole && index.column() == 1) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Bezeichnung") : QStringLiteral("Anzahl");
}

Qt::ItemFlags TOverviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Items accept drops but are not drag-enabled, so nothing can be dragged out of the overview.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

// ---- View

TMusicOverview::TMusicOverview(TMessageFunctions& messages, QWidget* parent)
    : QTableView(parent), messages_(messages), watch_([this](TComponent*) {
        // The watched database went away: the pointer is cleared so Detach does nothing later, and
        // the model is emptied.
        db_ = nullptr;
        model_.SetSource(nullptr, type_);
      }) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setShowGrid(false);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  // The count column is fixed to its header caption plus a margin; the caption column takes the
  // rest of the width.
  horizontalHeader()->resizeSection(1, fontMetrics().horizontalAdvance("Anzahl") + 24);
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (db_ == nullptr || !index.isValid()) return;
    // Emits the stored string, not the caption shown, so for genres this is the number rather than
    // the name.
    emit ItemActivated(type_, QString::fromStdString(db_->OverviewList(type_).Strings(index.row())));
  });
}

TMusicOverview::~TMusicOverview() { Detach(); }

// Called before a new database is attached and from the destructor, so no database keeps calling
// into this view.
void TMusicOverview::Detach() {
  if (db_ == nullptr) return;
  db_->OnOverviewChanged.Remove(tokens_[0]);
  db_->OnOverviewInsert.Remove(tokens_[1]);
  db_->OnOverviewDelete.Remove(tokens_[2]);
  db_->OnOverviewUpdate.Remove(tokens_[3]);
  db_->OnOverviewTypeChange.Remove(tokens_[4]);
  watch_.Watch(nullptr);
  db_ = nullptr;
}

void TMusicOverview::SetMusicDatabase(TMusicDatabase* db) {
  // Returning early on the same database avoids registering the handlers twice.
  if (db == db_) return;
  Detach();
  db_ = db;
  if (db_ != nullptr) {
    watch_.Watch(db_);
    tokens_[0] = db_->OnOverviewChanged.Add([this](TComponent*) { model_.Reload(); });
    tokens_[1] = db_->OnOverviewInsert.Add([this](TComponent*, TOVType type, int index, const std::string&, int) {
      if (type == type_) model_.Inserted(index);
    });
    tokens_[2] = db_->OnOverviewDelete.Add([this](TComponent*, TOVType type, int index) {
      if (type == type_) model_.Deleted(index);
    });
    tokens_[3] = db_->OnOverviewUpdate.Add([this](TComponent*, TOVType type, int index, int) {
      if (type == type_) model_.Updated(index);
    });
    // The database's menu "Übersicht" chooses the list shown here.
    tokens_[4] = db_->OnOverviewTypeChange.Add([this](TComponent*, TOVType type) { SetOVType(type); });
  }
  // Runs even for a null database, which empties the model.
  model_.SetSource(db_, type_);
}

void TMusicOverview::SetOVType(TOVType type) {
  type_ = type;
  model_.SetSource(db_, type_);
  // The type is also stored in the database, whose type-change event calls back into this method.
  if (db_ != nullptr) db_->SetOverviewType(type_);
}

bool TMusicOverview::AssignMarkedTo(int row) {
  if (db_ == nullptr || row < 0 || row >= model_.rowCount()) return false;
  if (db_->Busy()) {
    messages_.ShowMessage(
        "Es wird ein Vorgang im Hintergrund ausgeführt, der das Ändern des Listeninhalts nicht erlaubt. Warten Sie, "
        "bis der Vorgang im Hintergrund beenden wurde oder brechen Sie ihn ab.");
    return false;
  }
  // The raw stored string, e.g. the genre number, is what gets written into the tags.
  const std::string caption = db_->OverviewList(type_).Strings(row);
  std::string year;
  std::uint8_t genre = 0;
  switch (type_) {
    // Length groups cannot be assigned, so the drop is refused with a message.
    case TOVType::ovLength: messages_.ErrMessage(kOverviewLengthRefused); return false;
    case TOVType::ovGenre: {
      std::int64_t n = -1;
      if (!ParseInt(caption, n) || n < 0 || n >= kMainGenreCount) {
        messages_.ErrMessage(kOverviewGenreNotFound);
        return false;
      }
      genre = static_cast<std::uint8_t>(n);
      break;
    }
    case TOVType::ovYear: {
      // A decade group gives its first year; the open groups name no year.
      for (int y = 1950; y < 2000 && year.empty(); y += 10)
        if (YearGroup(y) == caption) year = std::to_string(y);
      if (year.empty()) {
        messages_.ErrMessage(kOverviewYearRefused);
        return false;
      }
      break;
    }
    default: break;
  }
  TSongListViewLink* list = db_->SongListView();
  // With nothing marked the method returns false before asking the question.
  if (list == nullptr || list->SelectedCount() == 0) return false;
  if (messages_.MessageBox(kOverviewDropQuestion, "Overview", TMsgButtons::mbYesNo, TMsgIcon::miQuestion) !=
      TModalResult::mrYes)
    return false;
  // Keys first: each store may move the song to another row.
  std::vector<std::string> keys;
  // Collects file names because each UpdateMP3 may move songs; each name is looked up again below,
  // and names no longer found are skipped.
  for (int i = 0; i < db_->Count(); ++i)
    if (list->IsSelected(i)) keys.push_back(db_->Songs(i).FileName);
  int changed = 0;
  for (const std::string& key : keys) {
    const int index = db_->IndexOfFile(key);
    if (index < 0) continue;
    TID3Tag tag = db_->Songs(index);
    switch (type_) {
      case TOVType::ovArtist: tag.Artist = caption; break;
      case TOVType::ovAlbum: tag.Album = caption; break;
      case TOVType::ovYear: tag.Year = year; break;
      case TOVType::ovGenre: tag.MainGenre = genre; break;
      case TOVType::ovLength: break;
    }
    // Tags that would not change are neither stored nor counted.
    if (tag == db_->Songs(index)) continue;
    db_->UpdateMP3(key, index, true, tag);
    ++changed;
  }
  return changed > 0;
}

void TMusicOverview::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying the song-index format are accepted; dragMoveEvent additionally requires
  // the pointer to be over an item.
  if (event->mimeData()->hasFormat(kSongIndexMime))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TMusicOverview::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasFormat(kSongIndexMime) && indexAt(event->position().toPoint()).isValid())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TMusicOverview::dropEvent(QDropEvent* event) {
  const QModelIndex target = indexAt(event->position().toPoint());
  if (!event->mimeData()->hasFormat(kSongIndexMime) || !target.isValid()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The drop is accepted even when AssignMarkedTo refuses or changes nothing; its result is not
  // used.
  AssignMarkedTo(target.row());
}
