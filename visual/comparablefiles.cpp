/*
 * A tree widget that lists the songs comparable to one chosen song. It registers itself as the
 * database's comparable-songs view and watches the database through TComponentWatch, so the
 * database's destruction clears db_ and the list. ShowSong keeps a copy of the chosen record. Fill
 * passes it, with the current display type, minimum similarity and genre setting, to
 * FindComparableSongs and stores each entry's database index on its row. Each setter updates the
 * menu's check marks and refills the list only while a song is shown; Refresh batches repeated
 * change notices into one refill.
 */
#include "visual/comparablefiles.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTimer>

#include "core/database/musicdatabase.h"

namespace {

// Indexed by TCFDDisplayType's integer value, so the order must follow the enum.
constexpr const char* kColumnCaptions[] = {"Alle ähnlichen",  "Gleicher Interpret", "Gleichers Album",
                                           "Gleichers Jahr",  "Gleiche Länge",      "Gleiches Genre"};
constexpr const char* kDisplayEntries[] = {
    "Alle ähnlichen anzeigen",           "Alle mit gleichem Interpreten anzeigen",
    "Alle mit gleichem Album anzeigen",  "Alle mit gleicher Jahrsangabe anzeigen",
    "Alle mit gleicher Länge anzeigen",  "Alle mit gleichem Genre anzeigen"};
// Lines up by index with kSimilarityEntries and with the command ids cfcSimilarity0 + k.
constexpr int kSimilarities[] = {0, 20, 33, 50, 75};
constexpr const char* kSimilarityEntries[] = {
    "Alle Songs ohne bestimmte Ähnlichkeit", "Nur Songs mit mind. 20 % Ähnlichkeit",
    "Nur Songs mit mind. 33 % Ähnlichkeit", "Nur Songs mit mind. 50 % Ähnlichkeit",
    "Nur Songs mit mind. 75 % Ähnlichkeit"};
// The item data role that holds the row's database index; SongIndex and SongActivated read it
// back.
constexpr int kSongIndexRole = Qt::UserRole + 1;

}  // namespace

TComparableFilesDisplayer::TComparableFilesDisplayer(QWidget* parent)
    : QTreeWidget(parent), watch_([this](TComponent*) { Detach(); }) {
  setColumnCount(1);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHeaderLabels({QString::fromUtf8(kColumnCaptions[0])});
  header()->setStretchLastSection(true);
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { emit SongActivated(item->data(0, kSongIndexRole).toInt()); });
}

// Unregisters from the database before the widget goes away.
TComparableFilesDisplayer::~TComparableFilesDisplayer() { SetMusicDatabase(nullptr); }

// The old database is unregistered only if it still points at this view. Passing null clears the
// list, because Fill then adds nothing.
void TComparableFilesDisplayer::SetMusicDatabase(TMusicDatabase* db) {
  if (db_ == db) return;
  if (db_ != nullptr && db_->ComparableSongsView() == this) db_->SetComparableSongsView(nullptr);
  db_ = db;
  watch_.Watch(db_);
  if (db_ != nullptr) db_->SetComparableSongsView(this);
  Fill();
}

// Does not call back into the database, which is already being destroyed; the watch has cleared
// its own pointer before calling here.
void TComparableFilesDisplayer::Detach() {
  db_ = nullptr;
  song_.reset();
  clear();
}

void TComparableFilesDisplayer::SetDisplayType(TCFDDisplayType value) {
  if (value == displayType_) return;
  displayType_ = value;
  headerItem()->setText(0, QString::fromUtf8(kColumnCaptions[static_cast<int>(value)]));
  SyncMenu();
  if (song_) Fill();
}

void TComparableFilesDisplayer::SetSimilarSounding(int percent) {
  // Example: 300 becomes 255; a value not found in kSimilarities leaves every similarity entry
  // unchecked.
  percent = std::clamp(percent, 0, 255);
  if (percent == similarSounding_) return;
  similarSounding_ = percent;
  SyncMenu();
  if (song_) Fill();
}

void TComparableFilesDisplayer::SetIgnoreAllWithUnknownGenre(bool value) {
  if (value == ignoreUnknownGenre_) return;
  ignoreUnknownGenre_ = value;
  SyncMenu();
  if (song_) Fill();
}

// An index outside the database clears the song. Otherwise a copy of the record is kept, so later
// changes in the database do not alter it.
void TComparableFilesDisplayer::ShowSong(int index) {
  if (db_ == nullptr || index < 0 || index >= db_->Count()) {
    song_.reset();
  } else {
    song_ = db_->Songs(index);
  }
  Fill();
}

int TComparableFilesDisplayer::SongIndex(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  // Returns -1 for a row that has no item.
  return item != nullptr ? item->data(0, kSongIndexRole).toInt() : -1;
}

void TComparableFilesDisplayer::Refresh() {
  // A burst of changes (a folder being added) refills once, after it.
  if (!song_ || refreshPending_) return;
  refreshPending_ = true;
  // A zero-delay timer runs after the pending events; using this as the context drops the timer if
  // the widget is destroyed first.
  QTimer::singleShot(0, this, [this] {
    refreshPending_ = false;
    if (song_) Fill();
  });
}

void TComparableFilesDisplayer::Fill() {
  // Updates stay off while the list is cleared and rebuilt, so it is repainted once.
  setUpdatesEnabled(false);
  clear();
  if (db_ != nullptr && song_) {
    const auto entries = FindComparableSongs(*db_, *song_, displayType_, similarSounding_, ignoreUnknownGenre_);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const TComparableEntry& entry : entries) {
      auto* item = new QTreeWidgetItem(
          QStringList{QString::fromStdString(ComparableRowText(entry, db_->Songs(entry.Index)))});
      item->setData(0, kSongIndexRole, entry.Index);
      items.append(item);
    }
    addTopLevelItems(items);
  }
  setUpdatesEnabled(true);
}

// The menu is built on first use; its command ids come from TCFDCommand, with six display entries
// and five similarity entries.
TMenuExItem& TComparableFilesDisplayer::Menu() {
  if (menu_ != nullptr) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("Song-Vergleich");
  TMenuExItem& display = menu_->Add("Anzeige-Typ", cfcDisplayTypeMenu);
  for (int k = 0; k < 6; ++k) display.Add(kDisplayEntries[k], cfcDisplayAll + k).SetItemType(TMenuItemType::mtRadio);
  TMenuExItem& similarity = menu_->Add("Ähnlichkeit", cfcSimilarityMenu);
  for (int k = 0; k < 5; ++k) {
    similarity.Add(kSimilarityEntries[k], cfcSimilarity0 + k).SetItemType(TMenuItemType::mtRadio);
  }
  menu_->Add("Songs mit unbekanntem Genre ignorieren", cfcIgnoreUnknownGenre)
      .SetItemType(TMenuItemType::mtCheckable);
  menu_->OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  SyncMenu();
  return *menu_;
}

void TComparableFilesDisplayer::MenuClick(TMenuExItem& item) {
  const int id = item.Command();
  // The id range maps to the enum value or the percent. Example: id 113 gives kSimilarities[2],
  // which is 33.
  if (id >= cfcDisplayAll && id < cfcDisplayAll + 6) {
    SetDisplayType(static_cast<TCFDDisplayType>(id - cfcDisplayAll));
  } else if (id >= cfcSimilarity0 && id < cfcSimilarity0 + 5) {
    SetSimilarSounding(kSimilarities[id - cfcSimilarity0]);
  } else if (id == cfcIgnoreUnknownGenre) {
    // The checkable item only toggles the current setting.
    SetIgnoreAllWithUnknownGenre(!ignoreUnknownGenre_);
  }
}

void TComparableFilesDisplayer::SyncMenu() {
  if (menu_ == nullptr) return;
  for (int k = 0; k < 6; ++k) {
    // Radio items: only the entry for the current display type is checked.
    menu_->FindCommand(cfcDisplayAll + k)->SetChecked(k == static_cast<int>(displayType_));
  }
  for (int k = 0; k < 5; ++k) menu_->FindCommand(cfcSimilarity0 + k)->SetChecked(kSimilarities[k] == similarSounding_);
  menu_->FindCommand(cfcIgnoreUnknownGenre)->SetChecked(ignoreUnknownGenre_);
}

void TComparableFilesDisplayer::contextMenuEvent(QContextMenuEvent* event) {
  // The first right-click builds the menu through Menu().
  binder_.Popup(Menu(), event->globalPos(), this);
}
