/*
 * Shows the duplicate search's pairs in a modal window and runs commands on the selected rows. The
 * constructor fills a read-only tree from the rows and keeps each song's key in a hidden column.
 * Every command reads the keys through Key and looks the song up by key in the database when it
 * runs, never by a stored index. RunDuplicateResults installs the player callback, shows the
 * window and runs its own event loop until the window closes or the database's cancel request is
 * seen.
 */
#include "visual/duplicateresults.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"

namespace {

constexpr int kFormWidth = 646;
constexpr int kHeightMargin = 200;
// Widths of the five visible columns, in column order; the two hidden key columns get none.
constexpr int kColumnWidths[] = {55, 215, 55, 215, 55};
// How often the window's loop looks at the database's cancel request.
constexpr int kCancelPollMs = 50;

}  // namespace

TDuplicateResultForm::TDuplicateResultForm(TMusicDatabase& db, TMessageFunctions& messages,
                                           const std::vector<TDuplicateRow>& rows, QWidget* parent)
    : QDialog(parent), db_(db), messages_(messages), list_(new QTreeWidget(this)) {
  setWindowTitle(QString::fromUtf8(kDuplicatesCaption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setColumnCount(dcCount);
  // Seven labels, one per column; the two empty ones head the hidden key columns.
  list_->setHeaderLabels({QStringLiteral("Warsch."), QStringLiteral("Titel 1"), QString::fromUtf8("Länge 1"),
                          QStringLiteral("Titel 2"), QString::fromUtf8("Länge 2"), QString(), QString()});
  list_->setColumnHidden(dcFile1, true);
  list_->setColumnHidden(dcFile2, true);
  // Only the columns before dcFile1 are sized, which matches the five entries of kColumnWidths.
  for (int c = 0; c < dcFile1; ++c) list_->header()->resizeSection(c, kColumnWidths[c]);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TDuplicateRow& r : rows) {
    // The strings must follow the order of TDuplicateColumn, since Key reads the keys back from
    // dcFile1 and dcFile2.
    items.append(new QTreeWidgetItem(QStringList{
        QString::fromStdString(r.Similarity), QString::fromStdString(r.Title1), QString::fromStdString(r.Length1),
        QString::fromStdString(r.Title2), QString::fromStdString(r.Length2), QString::fromStdString(r.FileName1),
        QString::fromStdString(r.FileName2)}));
  }
  list_->addTopLevelItems(items);
  // The menu is rebuilt on each right click, so its items' enabled state matches the selection at
  // that moment.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { CommandMenu()->exec(list_->viewport()->mapToGlobal(pos)); });
  // A double click plays song 1 of the first selected row in the player.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { PlaySelected(1, false); });

  // By default, external play opens the key as a local file with the desktop's associated
  // application; a caller can replace the callback.
  PlayExternally = [](const std::string& key) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(key)));
  };
  // Falls back to the primary screen when there is no parent or the parent has no screen, and to a
  // 1024x768 area when no screen is found at all.
  const QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()
                                                                            : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
  // The height leaves 200 pixels of the screen free but is at least 200; on a 1080-pixel screen
  // the window is 880 high. Centering uses the size just set.
  resize(kFormWidth, std::max(200, area.height() - kHeightMargin));
  move(area.center() - rect().center());
}

QMenu* TDuplicateResultForm::CommandMenu() {
  // Deleting the previous menu before building a new one keeps one menu alive at a time; the menu
  // is parented to the form, so the last one goes with it.
  delete menu_;
  menu_ = new QMenu(this);
  const bool any = !SelectedItems().empty();
  const auto add = [&](const char* caption, auto&& action) {
    QAction* a = menu_->addAction(QString::fromUtf8(caption));
    // Every item is disabled when no row is selected; the actions also return early on an empty
    // selection.
    a->setEnabled(any);
    connect(a, &QAction::triggered, this, action);
  };
  add("Song 1 abspielen", [this] { PlaySelected(1, false); });
  add("Song 2 abspielen", [this] { PlaySelected(2, false); });
  add("Song 1 extern abspielen", [this] { PlaySelected(1, true); });
  add("Song 2 extern abspielen", [this] { PlaySelected(2, true); });
  menu_->addSeparator();
  add("Songs in der Songliste markieren", [this] { MarkSelected(); });
  add("Zeilen entfernen", [this] { RemoveSelectedRows(); });
  menu_->addSeparator();
  add("Song 1 aus der Datenbank entfernen", [this] { RemoveSelectedSongs(1, false); });
  add("Song 2 aus der Datenbank entfernen", [this] { RemoveSelectedSongs(2, false); });
  add("Song 1 in den Papierkorb verschieben", [this] { RemoveSelectedSongs(1, true); });
  add("Song 2 in den Papierkorb verschieben", [this] { RemoveSelectedSongs(2, true); });
  return menu_;
}

std::vector<QTreeWidgetItem*> TDuplicateResultForm::SelectedItems() const {
  std::vector<QTreeWidgetItem*> items;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->isSelected()) items.push_back(list_->topLevelItem(i));
  }
  return items;
}

// Song 1 reads dcFile1; any other value reads dcFile2.
std::string TDuplicateResultForm::Key(const QTreeWidgetItem* item, int song) const {
  return item->text(song == 1 ? dcFile1 : dcFile2).toStdString();
}

void TDuplicateResultForm::PlaySelected(int song, bool externally) {
  const auto items = SelectedItems();
  if (items.empty()) return;
  // Only the first selected row is played, even when several rows are selected.
  const std::string key = Key(items.front(), song);
  try {
    if (externally) {
      if (PlayExternally) PlayExternally(key);
    } else if (PlaySong) {
      PlaySong(key);
    }
  } catch (const std::exception& e) {
    messages_.ErrMessage(e.what());
  }
}

void TDuplicateResultForm::MarkSelected() {
  TSongListViewLink* view = db_.SongListView();
  if (view == nullptr) return;
  std::set<int> songs;
  for (const QTreeWidgetItem* item : SelectedItems()) {
    for (const int song : {1, 2}) {
      // Keys whose song is no longer in the database give a negative index and are skipped.
      const int index = db_.IndexOfFile(Key(item, song));
      if (index >= 0) songs.insert(index);
    }
  }
  if (songs.empty()) return;
  // The song list's selection is made to match the set exactly: marked songs are selected and all
  // others deselected. SetSelected is called only where the state actually differs.
  for (int i = 0; i < db_.Count(); ++i) {
    if (view->IsSelected(i) != (songs.count(i) > 0)) view->SetSelected(i, songs.count(i) > 0);
  }
  // Focus and scrolling go to the lowest index in the set, since std::set is ordered.
  view->SetFocusedIndex(*songs.begin());
  view->MakeVisible(*songs.begin());
}

void TDuplicateResultForm::RemoveSelectedRows() {
  // Deleting a QTreeWidgetItem removes it from its tree, so the selected rows simply disappear.
  for (QTreeWidgetItem* item : SelectedItems()) delete item;
}

void TDuplicateResultForm::RemoveSelectedSongs(int song, bool toTrash) {
  const auto items = SelectedItems();
  if (items.empty()) return;
  // Nothing happens unless the user confirms the question that matches the chosen mode.
  if (!messages_.WarnMessage(toTrash ? kDuplicatesTrashQuestion : kDuplicatesRemoveQuestion)) return;
  std::set<std::string> removed;
  for (const QTreeWidgetItem* item : items) {
    const std::string key = Key(item, song);
    // Several rows can name the same song; the set keeps it from being removed twice.
    if (removed.count(key) > 0) continue;
    // The index is looked up again for each key because removing a song can shift the indices of
    // the others.
    const int index = db_.IndexOfFile(key);
    if (index < 0) continue;
    // A failed move keeps the file; the song still leaves the database.
    if (toTrash) db_.DeleteSongFile(key, false);
    // Only songs that RemoveSong reports as removed count, so rows of songs that stayed keep their
    // place.
    if (db_.RemoveSong(index)) removed.insert(key);
  }
  // Every row that names a removed song goes.
  for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    if (removed.count(Key(item, 1)) > 0 || removed.count(Key(item, 2)) > 0) delete list_->takeTopLevelItem(i);
  }
}

void RunDuplicateResults(QWidget* parent, TMusicDatabase& db, TMessageFunctions& messages, TPlaySound* player,
                         const std::vector<TDuplicateRow>& rows) {
  // The form lives on this stack frame, so the function returns only after the window is done.
  TDuplicateResultForm form(db, messages, rows, parent);
  if (player != nullptr) {
    // PlaySong is set only when a player is given; without one, playing in the player does
    // nothing.
    form.PlaySong = [player](const std::string& key) {
      player->SetFileName(key);
      player->Open();
      player->Play();
    };
  }
  form.setWindowModality(Qt::ApplicationModal);
  form.show();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kCancelPollMs);
  // Every 50 ms the timer checks whether the window is hidden or the database asks to cancel, and
  // if so ends the loop; the finished signal ends the loop directly.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!form.isVisible() || db.CancelRequested()) loop.quit();
  });
  QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  // Hiding the form before it is destroyed covers the case where the loop ended on a cancel
  // request while the window was still shown.
  form.hide();
}
