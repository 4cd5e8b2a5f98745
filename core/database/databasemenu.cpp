// The database's command menu: the file and filling commands of the
// "Datenbank" submenu and the search, marking and removal commands of
// "Bearbeiten". Entries whose command is not built yet are shown disabled.

#include "core/database/musicdatabase.h"

namespace {

enum TDatabaseCommand : int {
  dbcNew = 101, dbcOpen = 102, dbcSave = 103, dbcSaveAs = 104, dbcUpdate = 105, dbcUpdateTags = 106,
  dbcAddFiles = 107, dbcAddFolder = 108,
  dbcSearch = 201, dbcSearchInternet = 202, dbcSearchNext = 203, dbcMarkAll = 204, dbcInvertMarks = 205,
  dbcMarkByFilter = 206, dbcRemoveMarked = 207, dbcRemoveMarkedFromDisk = 208, dbcRemoveMarkedAndBan = 209,
  dbcCopyMarked = 210
};

struct TMenuRow {
  int command;
  const char* caption;
  std::uint16_t shortCut;
};

constexpr TMenuRow kDatabaseRows[] = {
    {dbcNew, "Neue Datenbank", kShortCutCtrl | 'N'},
    {dbcOpen, "Datenbank öffnen...", kShortCutCtrl | 'O'},
    {dbcSave, "Datenbank speichern", kShortCutCtrl | 'S'},
    {dbcSaveAs, "Datenbank speichern unter...", 0},
    {dbcUpdate, "Datenbank updaten (Nur neue oder entfernte Songs suchen)...", 116 /* F5 */},
    {dbcUpdateTags, "Datenbank updaten (Auch ID3-Tags auf Änderungen prüfen)...", kShortCutShift | 116},
    {dbcAddFiles, "Songs zur Datenbank hinzufügen...", kShortCutCtrl | 'D'},
    {dbcAddFolder, "Ordner zur Datenbank hinzufügen...", kShortCutCtrl | 'F'},
};
constexpr TMenuRow kEditRows[] = {
    {dbcSearch, "Suchen...", 0},
    {dbcSearchInternet, "Suchen im Internet...", 0},
    {dbcSearchNext, "Weitersuchen", 114 /* F3 */},
    {dbcMarkAll, "Alles markieren", kShortCutCtrl | 'A'},
    {dbcInvertMarks, "Markierung umkehren", 0},
    {dbcMarkByFilter, "Mit Filter markieren", 0},
    {dbcRemoveMarked, "Markierte aus der Datenbank entfernen", 0},
    {dbcRemoveMarkedFromDisk, "Markierte vom Datenträger entfernen", 0},
    {dbcRemoveMarkedAndBan, "~ und in die Bannlist aufnehmen", 0},
    {dbcCopyMarked, "Markierte kopieren nach ...", 0},
};
constexpr int kFirstImage = 0;

}  // namespace

TMenuExItem& TMusicDatabase::Menu() {
  if (menu_) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("Musik-Datenbank");
  menu_->OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  TMenuExItem& file = menu_->Add("Datenbank");
  int image = kFirstImage;
  for (const TMenuRow& row : kDatabaseRows) file.Add(row.caption, row.command, row.shortCut, image++);
  TMenuExItem& edit = menu_->Add("Bearbeiten");
  for (const TMenuRow& row : kEditRows) {
    TMenuExItem& entry = edit.Add(row.caption, row.command, row.shortCut);
    // Copying the marked songs comes with the bulk commands.
    if (row.command == dbcCopyMarked) entry.SetEnabled(false);
  }
  return *menu_;
}

void TMusicDatabase::MenuClick(TMenuExItem& item) {
  bool cont = true;
  if (OnMenuItemClicked) OnMenuItemClicked(this, item, item.Command(), cont);
  if (!cont) return;
  try {
    switch (item.Command()) {
      case dbcNew: CheckBusy(); Clear(true, false); break;
      case dbcOpen: CheckBusy(); OpenWithDialog(); break;
      case dbcSave: SaveToFile(); break;
      case dbcSaveAs: SaveToFile("", false, true); break;
      case dbcUpdate: UpdateDatabase(false); break;
      case dbcUpdateTags: UpdateDatabase(true); break;
      case dbcAddFiles: AddFiles(); break;
      case dbcAddFolder: AddFolder("", true); break;
      case dbcSearch: Search(); break;
      case dbcSearchInternet: SearchInternet(); break;
      case dbcSearchNext: SearchNext(); break;
      case dbcMarkAll: MarkAll(); break;
      case dbcInvertMarks: InvertMarks(); break;
      case dbcMarkByFilter: MarkByFilter(); break;
      case dbcRemoveMarked: RemoveMarked(false); break;
      case dbcRemoveMarkedFromDisk: RemoveMarked(true); break;
      case dbcRemoveMarkedAndBan: RemoveMarkedAndBan(); break;
      default: break;
    }
  } catch (const EMusicDatabaseAbort&) {
    // The busy message has been shown.
  } catch (const std::exception& e) {
    // A menu command ends in the event loop: the user learns why it failed.
    messages_.ErrMessage(e.what());
  }
}
