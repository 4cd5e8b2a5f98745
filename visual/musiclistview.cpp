/*
 * Shows the song list as a table whose marking is kept apart from Qt's selection. marks_ holds one
 * byte per row: bit kMarked is the current mark, and bit kMarkedBeforeExtension is the state a
 * Shift range started from; a delegate paints the rows from these bytes. Mouse and key handlers
 * turn clicks, Shift and Ctrl ranges and Space into marks. The changes are then repainted and
 * announced once per event-loop pass to the tag editor and the property view. The view attaches to
 * one database, follows its change and clear events, and empties itself when that database goes
 * away. Header pop-ups hold flag and sort choices pending until they are applied. Column widths,
 * order and alignment are saved to and loaded from settings.
 */
#include "visual/musiclistview.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "core/database/musicdatabase.h"
#include "toolsapi/rwreg.h"
#include "visual/visresources.h"

namespace {

// The same order as the flag bits: entry n toggles bit n of the pending flag mask.
constexpr const char* kFlagMenuNames[] = {"Auf CD gebrannt", "Beschädigt", "Länge korrekt", "Remixed"};
// Indexed by TSortType value: the header menu's radio entry t stands for sort type t and is
// checked when pendingSort_ equals t.
constexpr const char* kSortNames[kSortTypeCount] = {"Titel", "Artist", "Album",       "Kommentar", "Jahr",  "Länge",
                                                    "Genre", "Pfad",   "Beliebtheit", "Datum",     "Flags", "Cache-Typ"};

// Used only when no database is attached, to preselect a sort type for the clicked column. Columns
// without a type of their own, such as the flags column, fall to sorting by flags.
TSortType SortTypeOfColumn(int column) {
  switch (column) {
    case mlcTitle: return TSortType::stTitle;
    case mlcArtist: return TSortType::stArtist;
    case mlcLength: return TSortType::stLength;
    case mlcGenre: return TSortType::stGenre;
    case mlcAlbum: return TSortType::stAlbum;
    case mlcComment: return TSortType::stComment;
    case mlcYear: return TSortType::stYear;
    case mlcPlayCount: return TSortType::stPlayCnt;
    case mlcDate: return TSortType::stAddTime;
    default: return TSortType::stFlags;
  }
}

// The documented widths fit a small desktop font; a column is widened to show
// its caption and its widest usual content in the font in use.
int FitWidth(const QFontMetrics& fm, int column) {
  // The samples stand for each column's widest usual content. Empty samples leave the text columns
  // at their default or caption width. Example: if the date sample measures 100 pixels, the date
  // column becomes 114, wider than its default of 111.
  static const char* const kSamples[kMusicListColumnCount] = {
      "", "", "88:88", "", "", "", "2026", "9999", "31.12.2026 23:59", "Auf CD gebrannt"};
  const int caption = fm.horizontalAdvance(QString::fromUtf8(MusicListColumnCaption(column))) + 18;
  const int sample = fm.horizontalAdvance(QString::fromUtf8(kSamples[column])) + 14;
  return std::max({MusicListColumnWidth(column), caption, sample});
}

// kMarked is the row's visible mark. kMarkedBeforeExtension records whether the row was marked
// when the current Shift range began, so ExtendMarks can restore the rows a range leaves behind.
// markedCount_ relies on kMarked being 1.
constexpr std::uint8_t kMarked = 1;
constexpr std::uint8_t kMarkedBeforeExtension = 2;

// Draws a row as marked from the list's own marks (Qt's selection stays empty).
class TMarkDelegate final : public QStyledItemDelegate {
public:
  // The delegate is created with the view as its QObject parent, so the view it refers to lives at
  // least as long as the delegate.
  TMarkDelegate(const TMusicListView& view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    // The selected state is forced both ways, so Qt's own selection state, which stays empty,
    // never decides how a row looks.
    if (view_.IsSelected(index.row()))
      opt.state |= QStyle::State_Selected;
    else
      opt.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, opt, index);
  }

private:
  const TMusicListView& view_;
};

// The keys after which keyPressEvent turns the moved focus into marks.
bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
      return true;
    default: return false;
  }
}

// Builds settings names with the index as at least two digits, for example "Column Width 03" for
// column 3.
std::string Numbered(const char* name, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %.2d", name, i);
  return buf;
}

}  // namespace

TMusicListView::TMusicListView(TMessageFunctions& messages, QWidget* parent)
    : QTableView(parent), messages_(messages), watch_([this](TComponent*) {
        db_ = nullptr;
        model_.SetDatabase(nullptr);
        model_.SetRowCount(0);
        marks_.clear();
        markedCount_ = 0;
      }) {
  setModel(&model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Marking is done here, on the marks; Qt only moves the current row.
  setSelectionMode(QAbstractItemView::NoSelection);
  // The delegate is the only thing that makes marks visible, since the selection mode above keeps
  // Qt's selection empty.
  setItemDelegate(new TMarkDelegate(*this, this));
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(true);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  // Fixed row heights: the view never asks the model to measure rows.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row height follows the font in use, plus a small padding.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setIconSize(QSize(16, 16));
  QHeaderView* header = horizontalHeader();
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setTextElideMode(Qt::ElideRight);
  // The default widths come from FitWidth, so they grow with larger fonts.
  for (int c = 0; c < kMusicListColumnCount; ++c) header->resizeSection(c, DefaultColumnWidth(c));
  header->setSectionsClickable(true);
  // A click on a header section opens the column pop-up at the cursor instead of sorting.
  connect(header, &QHeaderView::sectionClicked, this,
          [this](int logical) { ShowHeaderMenu(logical, QCursor::pos()); });
  // Return and Enter are handled in keyPressEvent and never reach Qt; this connection covers
  // activation by the mouse.
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit SongActivated(index.row());
  });
}

TMusicListView::~TMusicListView() { Detach(); }

int TMusicListView::DefaultColumnWidth(int column) const {
  return FitWidth(horizontalHeader()->fontMetrics(), column);
}

// Undoes what SetMusicDatabase registered. It clears the database's song list view only if that
// still points here, removes both callbacks and stops watching. It does nothing when no database
// is set.
void TMusicListView::Detach() {
  if (db_ == nullptr) return;
  if (db_->SongListView() == this) db_->SetSongListView(nullptr);
  db_->OnChange.Remove(changeToken_);
  db_->OnClear.Remove(clearToken_);
  watch_.Watch(nullptr);
  db_ = nullptr;
}

// Setting the same database again keeps the marks. A different one, or null, detaches the old one,
// drops every mark and sizes the list to the new database's count.
void TMusicListView::SetMusicDatabase(TMusicDatabase* db) {
  if (db == db_) return;
  Detach();
  db_ = db;
  model_.SetDatabase(db);
  marks_.clear();
  markedCount_ = 0;
  if (db_ != nullptr) {
    watch_.Watch(db_);
    db_->SetSongListView(this);
    changeToken_ = db_->OnChange.Add([this](TComponent*, int, TChangeType type) {
      // Only ctChanged repaints here; other change types do nothing in this callback.
      if (type == TChangeType::ctChanged) viewport()->update();
    });
    // A clear of the database empties the rows and the marks.
    clearToken_ = db_->OnClear.Add([this](TComponent*) { SetItemCount(0); });
  }
  SetItemCount(db_ != nullptr ? db_->Count() : 0);
}

void TMusicListView::SetResources(const TVisResources* resources) {
  resources_ = resources;
  model_.SetResources(resources);
  binder_.SetImages(resources != nullptr ? &resources->MenuImages() : nullptr);
  viewport()->update();
}

void TMusicListView::SetShowInFlagColumn(int mask) {
  // Only the four flag bits are kept.
  model_.SetShownFlags(static_cast<std::uint32_t>(mask) & 0xF);
  viewport()->update();
}

// Gives the lowest flag bit shown, or 0 when none is shown. Example: mask 0b1100 gives 2.
int TMusicListView::FlagIndex() const {
  const std::uint32_t mask = model_.ShownFlags();
  for (int bit = 0; bit < 4; ++bit)
    if (mask & (1u << bit)) return bit;
  return 0;
}

// ---- Marks

void TMusicListView::SetItemCount(int count) {
  // Rows that stay keep their visible mark, new rows start unmarked, and the extension bit is
  // cleared everywhere. markedCount_ is recounted by adding the masked bytes, each 0 or 1.
  if (count < 0) count = 0;
  const int focused = FocusedIndex();
  marks_.resize(static_cast<std::size_t>(count), 0);
  // Gives back memory after a large list has shrunk.
  marks_.shrink_to_fit();
  markedCount_ = 0;
  for (std::uint8_t& m : marks_) {
    m &= kMarked;
    markedCount_ += m;
  }
  EndExtension();
  // An anchor past the new end is dropped, so the next Shift range starts afresh.
  if (anchor_ >= count) anchor_ = -1;
  // A changed count resets the model, which loses Qt's current row, so the focused row is put back
  // when it still exists. An unchanged count only forgets the media state, so the CD icons are
  // checked again.
  if (count != model_.rowCount()) {
    model_.SetRowCount(count);
    if (focused >= 0 && focused < count) SetFocusedIndex(focused);
  } else {
    model_.MediaChanged();
  }
  ScheduleRepaint();
  AnnounceMarks();
}

// Reserves room for the marks ahead of a later SetItemCount; a negative count reserves nothing.
void TMusicListView::PrepareItems(int count) { marks_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0); }

bool TMusicListView::IsSelected(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < marks_.size() &&
         (marks_[static_cast<std::size_t>(index)] & kMarked) != 0;
}

// Marks set this way also get the before-extension bit, so a running Shift range keeps them. When
// the visible mark does not change, only the byte is rewritten and nothing is repainted or
// announced.
void TMusicListView::SetSelected(int index, bool selected) {
  if (index < 0 || static_cast<std::size_t>(index) >= marks_.size()) return;
  std::uint8_t& m = marks_[static_cast<std::size_t>(index)];
  const std::uint8_t want = selected ? (kMarked | kMarkedBeforeExtension) : 0;
  if ((m & kMarked) == (want & kMarked)) {
    m = want;
    return;
  }
  m = want;
  markedCount_ += selected ? 1 : -1;
  ScheduleRepaint();
  AnnounceMarks();
}

int TMusicListView::FirstSelected() const {
  for (std::size_t i = 0; i < marks_.size(); ++i)
    if (marks_[i] & kMarked) return static_cast<int>(i);
  return -1;
}

// The rows come in ascending order.
std::vector<int> TMusicListView::MarkedRows() const {
  std::vector<int> rows;
  for (std::size_t i = 0; i < marks_.size(); ++i)
    if (marks_[i] & kMarked) rows.push_back(static_cast<int>(i));
  return rows;
}

int TMusicListView::FocusedIndex() const {
  const QModelIndex current = selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// NoUpdate moves only Qt's current row and leaves its selection empty. The new focus also becomes
// the anchor for the next Shift range and ends any running extension.
void TMusicListView::SetFocusedIndex(int index) {
  if (index < 0 || index >= model_.rowCount())
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  else
    selectionModel()->setCurrentIndex(model_.index(index, 0), QItemSelectionModel::NoUpdate);
  anchor_ = index;
  EndExtension();
}

// Rows out of range are ignored.
void TMusicListView::MakeVisible(int index) {
  if (index >= 0 && index < model_.rowCount()) scrollTo(model_.index(index, 0), QAbstractItemView::EnsureVisible);
}

// Repaints and announces the marks without changing them. It also forgets the media state, so the
// CD icons are checked again.
void TMusicListView::Invalidate() {
  model_.MediaChanged();
  ScheduleRepaint();
  AnnounceMarks();
}

void TMusicListView::ScheduleRepaint() {
  // Changes come in bursts (MarkAll sets every row): one repaint when control
  // is back in the loop.
  if (repaintPending_) return;
  // The flag is cleared before the update runs, so any change after that schedules a new repaint.
  repaintPending_ = true;
  QTimer::singleShot(0, this, [this] {
    repaintPending_ = false;
    viewport()->update();
  });
}

// ---- Marking by the user

void TMusicListView::SetMark(int row, bool marked) {
  // A low-level step that changes only the visible bit and the count. It keeps the
  // before-extension bit and neither repaints nor announces; the callers finish with MarksEdited.
  if (row < 0 || static_cast<std::size_t>(row) >= marks_.size()) return;
  std::uint8_t& m = marks_[static_cast<std::size_t>(row)];
  if (((m & kMarked) != 0) == marked) return;
  m = static_cast<std::uint8_t>(marked ? (m | kMarked) : (m & ~kMarked));
  markedCount_ += marked ? 1 : -1;
}

// Like SetMark, it leaves the repaint and the announcement to the caller.
void TMusicListView::ClearMarks() {
  EndExtension();
  for (std::uint8_t& m : marks_) m = 0;
  markedCount_ = 0;
}

void TMusicListView::MarksEdited() {
  // Repaints at once rather than through ScheduleRepaint; only the announcement is deferred to the
  // loop.
  viewport()->update();
  AnnounceMarks();
}

// The row becomes the only mark and the anchor for Shift ranges; an out-of-range row leaves
// nothing marked.
void TMusicListView::MarkOnly(int row) {
  ClearMarks();
  SetMark(row, true);
  anchor_ = row;
  MarksEdited();
}

void TMusicListView::ToggleMark(int row) {
  EndExtension();
  SetMark(row, !IsSelected(row));
  anchor_ = row;
  MarksEdited();
}

// Marks the range between anchor_ and end on top of the marks that held when the extension began.
// The first call saves each row's mark in the before-extension bit. Later calls first restore the
// previous range from that bit and then mark the new range. Example: anchor 5 with row 2 marked
// before; extending to 8 marks 5 to 8. Extending then to 3 restores 5 to 8, keeps row 2 and marks
// 3 to 5.
void TMusicListView::ExtendMarks(int end) {
  const int rows = static_cast<int>(marks_.size());
  if (end < 0 || end >= rows) return;
  // Without a valid anchor the range starts at end itself.
  if (anchor_ < 0 || anchor_ >= rows) anchor_ = end;
  if (extendEnd_ < 0) {
    // The marks the extension starts from; rows it leaves behind go back to them.
    for (std::uint8_t& m : marks_) m = static_cast<std::uint8_t>((m & kMarked) ? kMarked | kMarkedBeforeExtension : 0);
  } else {
    const int oldTop = std::min(anchor_, extendEnd_), oldBottom = std::max(anchor_, extendEnd_);
    for (int r = oldTop; r <= oldBottom; ++r)
      SetMark(r, (marks_[static_cast<std::size_t>(r)] & kMarkedBeforeExtension) != 0);
  }
  const int top = std::min(anchor_, end), bottom = std::max(anchor_, end);
  for (int r = top; r <= bottom; ++r) SetMark(r, true);
  // Remembered so that the next call knows which range to restore.
  extendEnd_ = end;
  MarksEdited();
}

// Replaces Qt's select-all so that it marks every row instead of filling Qt's empty selection.
void TMusicListView::selectAll() {
  EndExtension();
  for (std::size_t i = 0; i < marks_.size(); ++i) SetMark(static_cast<int>(i), true);
  MarksEdited();
}

// Type-ahead moves Qt's current row; when it lands on a different row, that row becomes the only
// mark.
void TMusicListView::keyboardSearch(const QString& search) {
  const int before = FocusedIndex();
  QTableView::keyboardSearch(search);
  const int after = FocusedIndex();
  if (after >= 0 && after != before) MarkOnly(after);
}

// However many mark changes happen in one pass, MarksChanged is emitted once when control is back
// in the loop. After that the tag editor and the property view are told, if they listen for marks.
// db_ is checked inside the timer because the watch may have cleared it by then.
void TMusicListView::AnnounceMarks() {
  if (announcePending_) return;
  announcePending_ = true;
  QTimer::singleShot(0, this, [this] {
    announcePending_ = false;
    emit MarksChanged();
    if (db_ == nullptr) return;
    if (auto* editor = dynamic_cast<TMarksListener*>(db_->TagEditorView())) editor->MarksChanged();
    if (auto* props = dynamic_cast<TMarksListener*>(db_->PropertyView())) props->MarksChanged();
  });
}

// Passes on only the percentage and the description; the other progress values are ignored.
void TMusicListView::ShowProgress(int, int, int percent, int, int, int, TProgressType, const std::string& descr) {
  emit ProgressShown(percent, QString::fromStdString(descr));
}

// Finds the first song whose title equals the caption exactly and lets the database select it. It
// returns false when no song matches or no database is set.
bool TMusicListView::LocateSong(const QString& caption) {
  if (db_ == nullptr) return false;
  const std::string wanted = caption.toStdString();
  for (int i = 0; i < db_->Count(); ++i) {
    if (db_->Songs(i).Title == wanted) {
      db_->SelectSong(i);
      return true;
    }
  }
  return false;
}

// Returns true, after telling the user, while the database is busy, so the caller stops. It
// returns false without a database.
bool TMusicListView::RefuseWhileBusy() {
  if (db_ == nullptr || !db_->Busy()) return false;
  messages_.ShowMessage(kBusyListText);
  return true;
}

// ---- Header pop-up

TMenuExItem& TMusicListView::HeaderMenu(int column) {
  // Each opening rebuilds the menu from the pending choices. A fresh opening, or another column,
  // reloads them: the flags from the model, and the sort type and direction from the database, or
  // the column's own sort type when no database is set.
  if (pendingFresh_ || column != headerColumn_) {
    // A fresh opening starts from the current state; the pending choice lives
    // until "Übernehmen".
    pendingFresh_ = false;
    pendingFlags_ = model_.ShownFlags();
    pendingSort_ = db_ != nullptr ? static_cast<int>(db_->SortType()) : static_cast<int>(SortTypeOfColumn(column));
    pendingBackwards_ = db_ != nullptr && db_->SortBackwards();
  }
  headerColumn_ = column;
  // The previous menu tree is replaced; headerMenu_ owns the current one.
  headerMenu_ = std::make_unique<TMenuExItem>("Spalte");
  TMenuExItem& m = *headerMenu_;
  // The flag entries appear only for the flags column. Their commands are lhcShowFlag plus the
  // bit, just as the sort entries use lhcSortType plus the type.
  if (column == mlcFlags) {
    m.Add("In der Spalte anzeigen:").SetEnabled(false);
    for (int bit = 0; bit < 4; ++bit) {
      TMenuExItem& item = m.Add(kFlagMenuNames[bit], lhcShowFlag + bit);
      item.SetItemType(TMenuItemType::mtCheckable);
      item.SetChecked((pendingFlags_ & (1u << bit)) != 0);
    }
    m.Add("Übernehmen", lhcApplyFlags);
    m.AddSeparator();
  }
  m.Add("Spalte sortieren nach:").SetEnabled(false);
  for (int t = 0; t < kSortTypeCount; ++t) {
    TMenuExItem& item = m.Add(kSortNames[t], lhcSortType + t);
    item.SetItemType(TMenuItemType::mtRadio);
    item.SetChecked(pendingSort_ == t);
  }
  TMenuExItem& back = m.Add("Reihenfolge umkehren", lhcSortBackwards);
  back.SetItemType(TMenuItemType::mtCheckable);
  back.SetChecked(pendingBackwards_);
  m.Add("Übernehmen", lhcApplySort);
  m.OnClick = [this](TMenuExItem& item) { HeaderClick(item); };
  return m;
}

void TMusicListView::ShowHeaderMenu(int column, const QPoint& globalPos) {
  // Toggling an entry reopens the menu with the pending choice.
  pendingFresh_ = true;
  // The position is kept so that a reopened menu appears in the same place.
  headerMenuPos_ = globalPos;
  binder_.Popup(HeaderMenu(column), globalPos, this);
}

// Toggle entries change only the pending choice and reopen the menu; the "Übernehmen" entries act.
// Applying the flags or the sort makes the next opening fresh again. Applying a sort while the
// database is busy is refused and keeps the pending choice.
void TMusicListView::HeaderClick(TMenuExItem& item) {
  const int cmd = item.Command();
  bool reopen = false;
  if (cmd >= lhcShowFlag && cmd < lhcShowFlag + 4) {
    // XOR flips just the clicked flag's bit.
    pendingFlags_ ^= 1u << (cmd - lhcShowFlag);
    reopen = true;
  } else if (cmd == lhcApplyFlags) {
    SetShowInFlagColumn(static_cast<int>(pendingFlags_));
    pendingFresh_ = true;
  } else if (cmd >= lhcSortType && cmd < lhcSortType + kSortTypeCount) {
    pendingSort_ = cmd - lhcSortType;
    reopen = true;
  } else if (cmd == lhcSortBackwards) {
    pendingBackwards_ = !pendingBackwards_;
    reopen = true;
  } else if (cmd == lhcApplySort) {
    if (db_ == nullptr || RefuseWhileBusy()) return;
    db_->SetSortBackwards(pendingBackwards_);
    db_->SetSortType(static_cast<TSortType>(pendingSort_));
    pendingFresh_ = true;
  }
  // The menu this click came from is still running: it is rebuilt later.
  if (reopen && isVisible()) {
    // The column is copied, so the deferred reopening shows the same column even if headerColumn_
    // changes in between.
    const int column = headerColumn_;
    // A zero-delay timer rebuilds the menu only after control is back in the loop.
    QTimer::singleShot(0, this, [this, column] { binder_.Popup(HeaderMenu(column), headerMenuPos_, this); });
  }
}

// ---- Row pop-up

QMenu* TMusicListView::BuildRowMenu(QWidget* parent) {
  // The menu holds the entries of the database menu's "Song" item (the last item with that caption
  // wins), then the tag editor entries, then the whole database menu as a submenu. Separators go
  // only between parts that are not empty. The caller owns the returned menu.
  auto* menu = new QMenu(parent);
  TMenuExItem* song = nullptr;
  if (databaseMenu_ != nullptr)
    for (int i = 0; i < databaseMenu_->Count(); ++i)
      if (databaseMenu_->Items(i).Caption() == "Song") song = &databaseMenu_->Items(i);
  if (song != nullptr) binder_.AppendItems(menu, *song);
  if (tagEditorMenu_ != nullptr) {
    if (!menu->isEmpty()) menu->addSeparator();
    binder_.AppendItems(menu, *tagEditorMenu_);
  }
  if (databaseMenu_ != nullptr) {
    if (!menu->isEmpty()) menu->addSeparator();
    QMenu* sub = menu->addMenu(QString::fromStdString(databaseMenu_->Caption()));
    binder_.AppendItems(sub, *databaseMenu_);
  }
  return menu;
}

void TMusicListView::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is owned here and destroyed after exec returns; an empty menu is not shown.
  std::unique_ptr<QMenu> menu(BuildRowMenu(this));
  if (!menu->isEmpty()) menu->exec(event->globalPos());
}

void TMusicListView::keyPressEvent(QKeyEvent* event) {
  // Return, Enter, Delete with a database, Select All and Space with a focused row are handled
  // here and never reach Qt.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (FocusedIndex() >= 0) emit SongActivated(FocusedIndex());
    return;
  }
  if (event->key() == Qt::Key_Delete && db_ != nullptr) {
    if (RefuseWhileBusy()) return;
    db_->RemoveMarked(false);
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (event->key() == Qt::Key_Space && FocusedIndex() >= 0) {
    // Ctrl+Space toggles the focused row, Space adds it.
    if (mods & Qt::ControlModifier) {
      ToggleMark(FocusedIndex());
    } else {
      // Adding a row ends any Shift range and makes the row the new anchor.
      EndExtension();
      SetMark(FocusedIndex(), true);
      anchor_ = FocusedIndex();
      MarksEdited();
    }
    return;
  }
  // The focus before Qt moves it becomes the anchor for a first Shift move.
  const int before = FocusedIndex();
  QTableView::keyPressEvent(event);
  if (!IsNavigationKey(event->key())) return;
  const int row = FocusedIndex();
  if (row < 0) return;
  // After a navigation key Shift extends the range, a plain key marks only the new row, and Ctrl
  // leaves the marks alone.
  if (mods & Qt::ShiftModifier) {
    if (anchor_ < 0) anchor_ = before >= 0 ? before : row;
    ExtendMarks(row);
  } else if (!(mods & Qt::ControlModifier)) {
    MarkOnly(row);  // Ctrl moves the focus alone
  }
}

void TMusicListView::mousePressEvent(QMouseEvent* event) {
  // The base class sets the focus row and remembers the press (double click, drag).
  QTableView::mousePressEvent(event);
  // Reset on every press; it is set only by a plain left press on a row that is already marked.
  pressedMarkedRow_ = -1;
  pressPos_ = event->position().toPoint();
  const QModelIndex index = indexAt(pressPos_);
  const int row = index.isValid() ? index.row() : -1;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool right = event->button() == Qt::RightButton;
  // Only the left and right buttons change marks.
  if (event->button() != Qt::LeftButton && !right) return;
  // A plain left click on empty space clears all marks; right clicks and modified clicks there
  // change nothing.
  if (row < 0) {
    if (!right && !(mods & (Qt::ShiftModifier | Qt::ControlModifier)) && markedCount_ > 0) {
      ClearMarks();
      MarksEdited();
    }
    return;
  }
  // Right clicks with Shift or Ctrl leave the marks as they are, so the pop-up acts on them.
  if (mods & Qt::ShiftModifier) {
    if (!right) ExtendMarks(row);
  } else if (mods & Qt::ControlModifier) {
    if (!right) ToggleMark(row);
  } else if (IsSelected(row)) {
    // A marked row keeps the others marked for a drag or the row pop-up.
    if (!right) pressedMarkedRow_ = row;
    // The row becomes the anchor. If the left button is released on it without a drag,
    // mouseReleaseEvent narrows the marks to this row.
    anchor_ = row;
    EndExtension();
  } else {
    // An unmarked row pressed with either button becomes the only mark, so a right-click pop-up
    // acts on it.
    MarkOnly(row);
  }
}

void TMusicListView::mouseMoveEvent(QMouseEvent* event) {
  // A left drag that began on a marked row and has moved at least the platform's drag distance
  // starts the drag here. It also cancels the narrowing on release. Any other move goes to Qt.
  if ((event->buttons() & Qt::LeftButton) && state() != QAbstractItemView::DraggingState) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex pressed = indexAt(pressPos_);
    if (pressed.isValid() && IsSelected(pressed.row()) &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      pressedMarkedRow_ = -1;
      startDrag(Qt::CopyAction | Qt::LinkAction);
      return;
    }
  }
  QTableView::mouseMoveEvent(event);
}

void TMusicListView::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release on the same row that was pressed narrows the marks to that row.
  if (pressedMarkedRow_ >= 0 && event->button() == Qt::LeftButton) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() == pressedMarkedRow_) MarkOnly(pressedMarkedRow_);
  }
  pressedMarkedRow_ = -1;
  QTableView::mouseReleaseEvent(event);
}

// Ignores the actions Qt asks for and drags every marked row rather than Qt's selection, as copy
// or link with copy as the default. Nothing happens without marks, without a database, or while
// the database is busy.
void TMusicListView::startDrag(Qt::DropActions) {
  if (markedCount_ == 0 || db_ == nullptr) return;
  if (RefuseWhileBusy()) return;
  QModelIndexList rows;
  for (const int row : MarkedRows()) rows << model_.index(row, 0);
  auto* drag = new QDrag(this);
  drag->setMimeData(model_.mimeData(rows));
  if (resources_ != nullptr) drag->setPixmap(resources_->Icon(kIconMP3).pixmap(16, 16));
  drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

// ---- Column layout

void TMusicListView::LoadColumnLayout(TRWReg& reg) {
  // Every value falls back to the current one when it is missing from the settings.
  SetShowInFlagColumn(reg.R2("ShowInFlagColumn", ShowInFlagColumn()));
  QHeaderView* header = horizontalHeader();
  std::vector<std::pair<int, int>> positions;
  for (int i = 0; i < kMusicListColumnCount; ++i) {
    const int width = reg.R2(Numbered("Column Width", i), header->sectionSize(i));
    // Stored widths outside 1 to 3999 are ignored; alignments go through SetAlignment's range
    // check.
    if (width > 0 && width < 4000) header->resizeSection(i, width);
    model_.SetAlignment(i, reg.R2(Numbered("Column Alignment", i), model_.Alignment(i)));
    positions.emplace_back(reg.R2(Numbered("Column Index", i), header->visualIndex(i)), i);
  }
  // The columns are moved in ascending order of stored position, so the columns already placed
  // stay at the lower positions. Positions outside the column range are skipped.
  std::sort(positions.begin(), positions.end());
  for (const auto& [position, logical] : positions) {
    if (position < 0 || position >= kMusicListColumnCount) continue;
    header->moveSection(header->visualIndex(logical), position);
  }
}

// Writes the names that LoadColumnLayout reads: the shown flag mask, and for each logical column
// its visual position, width and alignment.
void TMusicListView::SaveColumnLayout(TRWReg& reg) const {
  reg.W("ShowInFlagColumn", static_cast<std::int32_t>(ShowInFlagColumn()));
  const QHeaderView* header = horizontalHeader();
  for (int i = 0; i < kMusicListColumnCount; ++i) {
    reg.W(Numbered("Column Index", i), static_cast<std::int32_t>(header->visualIndex(i)));
    reg.W(Numbered("Column Width", i), static_cast<std::int32_t>(header->sectionSize(i)));
    reg.W(Numbered("Column Alignment", i), static_cast<std::int32_t>(model_.Alignment(i)));
  }
}
