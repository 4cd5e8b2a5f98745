/*
 * A modal dialog that shows a TBackupImport's rows in a three-column list, with nine command
 * buttons placed three to a row. Each list item's top-level index is used directly as an index
 * into import_.Rows(), so Refresh rebuilds the whole list after every change to keep the two
 * aligned. The play commands go through the PlayFile and OpenExternal callbacks and do nothing
 * when a callback is empty. Match indices point into the music database and are range-checked
 * before use. TakeOver and Discard ask for confirmation, then close with accept or reject, which
 * RunBackupImportDialog turns into its result.
 */
#include "visual/backupimportform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/database/backupimport.h"
#include "core/database/musicdatabase.h"
#include "platform/shell.h"
#include "toolsapi/paths.h"

namespace {

// The captions line up by index with the commands vector below, and Button() finds a button by
// this exact text.
constexpr const char* kButtonCaptions[] = {"Song abspielen",
                                           "Übereinstimmung abspielen",
                                           "Song extern abspielen",
                                           "Übereinstimmung(en) markiern",
                                           "Song(s) aus der Liste entfernen",
                                           "Übereinstimmung(en) entfernen",
                                           "CD-Correction-Datei einlesen...",
                                           "Die Liste nun übernehmen",
                                           "Die Liste nun verwerfen"};

}  // namespace

TBackupImportForm::TBackupImportForm(TBackupImport& import, QWidget* parent)
    : QDialog(parent), import_(import), list_(new QTreeWidget(this)) {
  setWindowTitle(QString::fromUtf8(kBackupWindowCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Genre"), QStringLiteral("Übereinstimmung")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->header()->resizeSection(0, 260);
  list_->header()->resizeSection(1, 140);
  auto* buttonRows = new QVBoxLayout();
  layout->addLayout(buttonRows);
  // The order must match kButtonCaptions, because the loop pairs the two by index.
  const std::vector<void (TBackupImportForm::*)()> commands = {
      &TBackupImportForm::PlaySong,      &TBackupImportForm::PlayMatch,       &TBackupImportForm::PlaySongExternal,
      &TBackupImportForm::MarkMatches,   &TBackupImportForm::RemoveSongs,     &TBackupImportForm::RemoveMatches,
      &TBackupImportForm::ReadCorrections, &TBackupImportForm::TakeOver,      &TBackupImportForm::Discard};
  QHBoxLayout* row = nullptr;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // A new row starts at i = 0, 3 and 6, which gives three rows of three buttons.
    if (i % 3 == 0) {
      row = new QHBoxLayout();
      buttonRows->addLayout(row);
    }
    auto* button = new QPushButton(QString::fromUtf8(kButtonCaptions[i]), this);
    // Without this, a focused button becomes the dialog's default and Enter would press it.
    button->setAutoDefault(false);
    const auto command = commands[i];
    // The lambda captures the member pointer by value and calls it on this dialog.
    connect(button, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
    row->addWidget(button);
    buttons_.push_back(button);
  }
  // The default opens the file with the desktop's program. The member is public, so a caller can
  // replace it after construction.
  OpenExternal = [](const std::string& path) { return OpenWithDefaultProgram(path); };
  resize(760, 480);
  Refresh();
}

// A linear search that returns the first button whose text matches the caption exactly.
QPushButton* TBackupImportForm::Button(const QString& caption) const {
  for (auto* b : buttons_)
    if (b->text() == caption) return b;
  return nullptr;
}

// Adds the rows in the order of Rows(), so item i corresponds to Rows()[i]; the items are
// collected first and inserted in one call.
void TBackupImportForm::Refresh() {
  list_->clear();
  TMusicDatabase& db = import_.Database();
  QList<QTreeWidgetItem*> items;
  for (const auto& r : import_.Rows())
    items.append(new QTreeWidgetItem(QStringList{QString::fromStdString(ExtractFileName(r.FileName)),
                                                 QString::fromStdString(BackupGenreText(db, r.Tag)),
                                                 QString::fromStdString(r.Caption)}));
  list_->addTopLevelItems(items);
}

std::vector<int> TBackupImportForm::SelectedRows() const {
  std::vector<int> rows;
  for (auto* item : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(item));
  // Sorted ascending rather than in selection order, so MarkMatches scrolls to the match of the
  // lowest selected row.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Uses the current item first, then the lowest selected row; -1 means there is nothing to act on.
int TBackupImportForm::CurrentRow() const {
  QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr) {
    const auto selected = SelectedRows();
    return selected.empty() ? -1 : selected.front();
  }
  return list_->indexOfTopLevelItem(item);
}

void TBackupImportForm::PlaySong() {
  const int row = CurrentRow();
  if (row < 0 || !PlayFile) return;
  PlayFile(import_.Rows()[static_cast<std::size_t>(row)].FileName);
}

void TBackupImportForm::PlayMatch() {
  const int row = CurrentRow();
  if (row < 0 || !PlayFile) return;
  const int match = import_.Rows()[static_cast<std::size_t>(row)].Match;
  TMusicDatabase& db = import_.Database();
  // A negative Match means the row has no match; indices outside the database are ignored as well.
  if (match < 0 || match >= db.Count()) return;
  std::string path;
  // Plays the file only when ResolveKey succeeds and fills path.
  if (db.ResolveKey(db.Songs(match).FileName, true, path, true)) PlayFile(path);
}

void TBackupImportForm::PlaySongExternal() {
  const int row = CurrentRow();
  if (row < 0 || !OpenExternal) return;
  OpenExternal(import_.Rows()[static_cast<std::size_t>(row)].FileName);
}

void TBackupImportForm::MarkMatches() {
  TMusicDatabase& db = import_.Database();
  TSongListViewLink* view = db.SongListView();
  if (view == nullptr) return;
  // Clears the mark on every song in the view before marking the matches, so only the matches of
  // the selected rows remain marked.
  for (int i = 0; i < db.Count(); ++i) view->SetSelected(i, false);
  int first = -1;
  for (const int row : SelectedRows()) {
    const int match = import_.Rows()[static_cast<std::size_t>(row)].Match;
    if (match < 0 || match >= db.Count()) continue;
    view->SetSelected(match, true);
    if (first < 0) first = match;
  }
  if (first >= 0) view->MakeVisible(first);
}

void TBackupImportForm::RemoveSongs() {
  import_.RemoveRows(SelectedRows());
  Refresh();
}

void TBackupImportForm::RemoveMatches() {
  // The selected rows that have a match; without a selection every such row.
  std::vector<int> rows = SelectedRows();
  if (rows.empty())
    for (int i = 0; i < static_cast<int>(import_.Rows().size()); ++i) rows.push_back(i);
  // Example: rows 0 to 3 have matches 5, -1, 2 and -1, and nothing is selected, so rows 0 and 2
  // are removed.
  std::vector<int> matched;
  for (const int r : rows)
    if (import_.Rows()[static_cast<std::size_t>(r)].Match >= 0) matched.push_back(r);
  import_.RemoveRows(matched);
  Refresh();
}

void TBackupImportForm::ReadCorrections() {
  TMessageFunctions& messages = import_.Database().Messages();
  std::string file;
  // The filter lists pairs of caption and pattern separated by bars. A cancelled dialog or an
  // empty file name does nothing.
  if (!messages.OpenFileDialog("Correction - Datei zum Einlesen öffnen",
                               "Correction-Files|_Corrections.*|Alle Dateien|*.*", file) ||
      file.empty())
    return;
  try {
    import_.ApplyCorrections(file);
  } catch (const EMusicDatabaseException& e) {
    messages.ErrMessage(e.what());
    return;
  }
  Refresh();
  messages.ShowMessage("Die Informationen in der Datei wurden erfolgreich eingelesen");
}

void TBackupImportForm::TakeOver() {
  if (import_.Database().Messages().WarnMessage("Soll die Liste nun übernommen werden?")) accept();
}

void TBackupImportForm::Discard() {
  if (import_.Database().Messages().WarnMessage("Soll die Liste nun wirklich verworfen werden?")) reject();
}

// The form lives on the stack. PlayFile is set before exec, and an empty function disables both
// play-in-program commands.
bool RunBackupImportDialog(QWidget* parent, TBackupImport& import,
                           std::function<void(const std::string& path)> playFile) {
  TBackupImportForm form(import, parent);
  form.PlayFile = std::move(playFile);
  return form.exec() == QDialog::Accepted;
}
