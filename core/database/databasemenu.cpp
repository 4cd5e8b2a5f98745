// The database's command menu: the file and filling commands of the
// "Datenbank" submenu.

#include "core/database/musicdatabase.h"

namespace {

enum TDatabaseCommand : int {
  dbcNew = 101, dbcOpen = 102, dbcSave = 103, dbcSaveAs = 104, dbcUpdate = 105, dbcUpdateTags = 106,
  dbcAddFiles = 107, dbcAddFolder = 108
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
constexpr int kFirstImage = 0;

}  // namespace

TMenuExItem& TMusicDatabase::Menu() {
  if (menu_) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("Musik-Datenbank");
  menu_->OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  TMenuExItem& file = menu_->Add("Datenbank");
  int image = kFirstImage;
  for (const TMenuRow& row : kDatabaseRows) file.Add(row.caption, row.command, row.shortCut, image++);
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
      default: break;
    }
  } catch (const EMusicDatabaseAbort&) {
    // The busy message has been shown.
  } catch (const std::exception& e) {
    // A menu command ends in the event loop: the user learns why it failed.
    messages_.ErrMessage(e.what());
  }
}
