// The database's command menu "Musik-Datenbank": its seven submenus, the check
// marks of the sort and overview entries, and the dispatch of a chosen entry.

#include "core/database/databasemenu.h"

#include <algorithm>
#include <iterator>

#include "core/database/backupimport.h"
#include "core/database/cdnames.h"
#include "core/database/lyrics.h"
#include "core/database/musicdatabase.h"
#include "core/database/similarartists.h"

namespace {

// One submenu entry: its command number, caption, shortcut code (0 for none) and item type (normal
// unless given).
struct TMenuRow {
  int command;
  const char* caption;
  std::uint16_t shortCut = 0;
  TMenuItemType type = TMenuItemType::mtNormal;
};

// Aliases that keep the sort and overview tables short. In a radio group, SyncMenuChecks checks
// exactly one entry. A checkable entry has its own on/off state.
constexpr auto kRadio = TMenuItemType::mtRadio;
constexpr auto kCheck = TMenuItemType::mtCheckable;

// Rows of the "Datenbank" submenu. These are the only rows that get images. Menu() passes 0, so
// the images are numbered 0, 1, 2, … in table order. A shortcut is a modifier flag ORed with a key
// code. For example, kShortCutCtrl | 'N' is Ctrl+N, and kShortCutShift | 116 is Shift with the key
// code marked F5.
constexpr TMenuRow kDatabaseRows[] = {
    {dbcNew, "Neue Datenbank", kShortCutCtrl | 'N'},
    {dbcOpen, "Datenbank öffnen...", kShortCutCtrl | 'O'},
    {dbcSave, "Datenbank speichern", kShortCutCtrl | 'S'},
    {dbcSaveAs, "Datenbank speichern unter..."},
    {dbcUpdate, "Datenbank updaten (Nur neue oder entfernte Songs suchen)...", 116 /* F5 */},
    {dbcUpdateTags, "Datenbank updaten (Auch ID3-Tags auf Änderungen prüfen)...", kShortCutShift | 116},
    {dbcAddFiles, "Songs zur Datenbank hinzufügen...", kShortCutCtrl | 'D'},
    {dbcAddFolder, "Ordner zur Datenbank hinzufügen...", kShortCutCtrl | 'F'},
};
constexpr TMenuRow kEditRows[] = {
    {dbcSearch, "Suchen..."},
    {dbcSearchInternet, "Suchen im Internet..."},
    {dbcSearchNext, "Weitersuchen", 114 /* F3 */},
    {dbcMarkAll, "Alles markieren", kShortCutCtrl | 'A'},
    {dbcInvertMarks, "Markierung umkehren"},
    {dbcMarkByFilter, "Mit Filter markieren"},
    {dbcRemoveMarked, "Markierte aus der Datenbank entfernen"},
    {dbcRemoveMarkedFromDisk, "Markierte vom Datenträger entfernen"},
    {dbcRemoveMarkedAndBan, "~ und in die Bannlist aufnehmen"},
    {dbcCopyMarked, "Markierte kopieren nach ..."},
};
// Every entry here works on the marked songs (kSelectMarked in MenuClick).
constexpr TMenuRow kSongRows[] = {
    {dbcPlay, "Abspielen"},
    {dbcEnqueue, "Zur PlayList hinzufügen"},
    {dbcOpenExternally, "Mit externem Programm öffnen"},
    {dbcAdjustGenre, "In passendes Genre aufnehmen"},
};
// In TSortType order.
constexpr TMenuRow kSortRows[] = {
    {dbcSortFirst + 0, "Titel", 0, kRadio},    {dbcSortFirst + 1, "Artist", 0, kRadio},
    {dbcSortFirst + 2, "Album", 0, kRadio},    {dbcSortFirst + 3, "Kommentar", 0, kRadio},
    {dbcSortFirst + 4, "Jahr", 0, kRadio},     {dbcSortFirst + 5, "Länge", 0, kRadio},
    {dbcSortFirst + 6, "Genre", 0, kRadio},    {dbcSortFirst + 7, "Pfad", 0, kRadio},
    {dbcSortFirst + 8, "Beliebtheit", 0, kRadio}, {dbcSortFirst + 9, "Datum", 0, kRadio},
    {dbcSortFirst + 10, "Flags", 0, kRadio},   {dbcSortFirst + 11, "Cache-Typ", 0, kRadio},
};
// The first three rows are radio entries for TSubSortType 0..2 (commands 501..503). The last two
// are independent toggles that MenuClick flips.
constexpr TMenuRow kSubSortRows[] = {
    {dbcSubSortFirst + 0, "Genre->Artist->Titel->Länge", 0, kRadio},
    {dbcSubSortFirst + 1, "Artist->Titel->Länge", 0, kRadio},
    {dbcSubSortFirst + 2, "Pfad", 0, kRadio},
    {dbcSortBackwards, "Reihenfolge umkehren", 0, kCheck},
    {dbcFollowFocus, "Markierung verfolgen", 0, kCheck},
};
constexpr TMenuRow kExtrasRows[] = {
    {dbcDuplicates, "Doppelte Einträge suchen (allgemein)"},
    {dbcDuplicatesWithinArtists, "Doppelte Einträge suchen (innerhalb der Artists)"},
    {dbcSimilarArtists, "Ähnlich klingende Artists suchen"},
    {dbcCheckLength, "Korrektheit von Länge und Format sicherstellen"},
    {dbcSearchNewSongs, "Nach neuen Songs suchen"},
    {dbcBackupCD, "Songs von einer Backup-CD wieder einlesen"},
    {dbcPrepareBurn, "Brennen auf CD vorbereiten"},
    {dbcLyrics, "Lyrics downloaden"},
    {dbcManualLength, "Länge manuell eingeben"},
    {dbcConvert, "Song konvertieren"},
    {dbcCacheSongs, "Songs von CD zwischenspeichern"},
    {dbcRemoveCache, "Zwischenspeicherungen entfernen"},
    {dbcCDNames, "Namen der CDs anpassen..."},
};
// In TOVType order.
constexpr TMenuRow kOverviewRows[] = {
    {dbcOverviewFirst + 0, "Artisten auflisten", 0, kRadio}, {dbcOverviewFirst + 1, "Alben auflisten", 0, kRadio},
    {dbcOverviewFirst + 2, "Jahre auflisten", 0, kRadio},    {dbcOverviewFirst + 3, "Längen auflisten", 0, kRadio},
    {dbcOverviewFirst + 4, "Genre auflisten", 0, kRadio},    {dbcRecreateOverview, "Liste neu berechnen"},
};

// Adds every row in table order. With firstImage >= 0, the rows get consecutive image indices
// (firstImage, firstImage + 1, …). With the default -1, every row is added with -1. The item type
// is set after the item is added.
template <std::size_t N>
void AddRows(TMenuExItem& menu, const TMenuRow (&rows)[N], int firstImage = -1) {
  int image = firstImage;
  for (const TMenuRow& row : rows) {
    TMenuExItem& item = menu.Add(row.caption, row.command, row.shortCut, image);
    if (image >= 0) ++image;
    item.SetItemType(row.type);
  }
}

// Sets the check mark of the item with that command, if FindCommand finds one. A command without
// an item is ignored.
void Check(TMenuExItem& menu, int command, bool checked) {
  if (TMenuExItem* item = menu.FindCommand(command)) item->SetChecked(checked);
}

}  // namespace

// The menu is built on the first call and then reused: later calls return the same item unchanged.
// Every click goes through OnClick to MenuClick. The menu is owned by menu_, so the captured
// `this` lives as long as the menu.
TMenuExItem& TMusicDatabase::Menu() {
  if (menu_) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("Musik-Datenbank");
  menu_->OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  AddRows(menu_->Add("Datenbank"), kDatabaseRows, 0);
  AddRows(menu_->Add("Bearbeiten"), kEditRows);
  AddRows(menu_->Add("Song"), kSongRows);
  AddRows(menu_->Add("Anordnen nach"), kSortRows);
  AddRows(menu_->Add("Untergeordnet anordnen nach"), kSubSortRows);
  AddRows(menu_->Add("Extras"), kExtrasRows);
  AddRows(menu_->Add("Übersicht"), kOverviewRows);
  // Entries whose work the program provides.
  if (TMenuExItem* convert = menu_->FindCommand(dbcConvert)) convert->SetEnabled(static_cast<bool>(OnConvertSongs));
  // The check marks reflect the current sort and overview state before the menu is first handed
  // out.
  SyncMenuChecks();
  return *menu_;
}

// Does nothing until the menu exists. Each radio loop checks only the entry whose offset equals
// the current enum value and unchecks the others. For example, sortType_ 4 checks 405 ("Jahr").
// This relies on the row tables and command ranges being in enum order.
void TMusicDatabase::SyncMenuChecks() {
  if (!menu_) return;
  TMenuExItem& m = *menu_;
  for (int t = 0; t < kSortTypeCount; ++t) Check(m, dbcSortFirst + t, static_cast<int>(sortType_) == t);
  for (int t = 0; t < kSubSortTypeCount; ++t) Check(m, dbcSubSortFirst + t, static_cast<int>(subSortType_) == t);
  Check(m, dbcSortBackwards, sortBackwards_);
  Check(m, dbcFollowFocus, followFocus_);
  for (int t = 0; t < kOVTypeCount; ++t) Check(m, dbcOverviewFirst + t, static_cast<int>(overviewType_) == t);
}

// An unchanged value returns early, with no sync and no event. The handler runs after the check
// marks already show the new type.
void TMusicDatabase::SetOverviewType(TOVType value) {
  if (value == overviewType_) return;
  overviewType_ = value;
  SyncMenuChecks();
  if (OnOverviewTypeChange) OnOverviewTypeChange(this, value);
}

// The front's handler sees the command first. If it sets cont to false, it has taken the command
// over, and only the check marks are resynced.
void TMusicDatabase::MenuClick(TMenuExItem& item) {
  bool cont = true;
  if (OnMenuItemClicked) OnMenuItemClicked(this, item, item.Command(), cont);
  if (!cont) {
    SyncMenuChecks();
    return;
  }
  const int command = item.Command();
  // Every command runs inside this try, so no exception leaves the click handler.
  try {
    // A range command's value is the command minus the range start. For example, 403 selects
    // TSortType 2 ("Album") and 702 selects TOVType 1.
    if (command >= dbcSortFirst && command <= dbcSortLast) {
      SetSortType(static_cast<TSortType>(command - dbcSortFirst));
    } else if (command >= dbcSubSortFirst && command <= dbcSubSortLast) {
      SetSubSortType(static_cast<TSubSortType>(command - dbcSubSortFirst));
    } else if (command >= dbcOverviewFirst && command <= dbcOverviewLast) {
      SetOverviewType(static_cast<TOVType>(command - dbcOverviewFirst));
    } else {
      switch (command) {
        // New and Open call CheckBusy first. Whatever it throws ends in the handlers below, before
        // the database is cleared or a dialog opens.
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
        case dbcCopyMarked: CopyMarkedTo(); break;
        case dbcPlay: PlaySongs(kSelectMarked); break;
        case dbcEnqueue: EnqueueSongs(kSelectMarked); break;
        case dbcOpenExternally: OpenSongsExternally(kSelectMarked); break;
        case dbcAdjustGenre: AdjustGenre(kSelectMarked, true); break;
        // The toggles flip the current value. The closing SyncMenuChecks then shows the resulting
        // state.
        case dbcSortBackwards: SetSortBackwards(!sortBackwards_); break;
        case dbcFollowFocus: SetFollowFocus(!followFocus_); break;
        case dbcCheckLength: CheckLengthAndFormat(kSelectMarked); break;
        case dbcPrepareBurn: PrepareBurn(kSelectMarked); break;
        case dbcManualLength: SetLengthManually(kSelectMarked); break;
        case dbcDuplicates: ShowDuplicates(false); break;
        case dbcDuplicatesWithinArtists: ShowDuplicates(true); break;
        // These commands are free functions that take the database itself.
        case dbcSimilarArtists: SearchSimilarArtists(*this); break;
        case dbcSearchNewSongs: ImportBackupCD(*this, true); break;
        case dbcBackupCD: ImportBackupCD(*this, false); break;
        case dbcLyrics: DownloadLyrics(*this, kSelectMarked); break;
        case dbcCacheSongs: CacheSongs(false, kSelectMarked); break;
        case dbcRemoveCache: CacheSongs(true, kSelectMarked); break;
        case dbcCDNames: EditCDNames(*this); break;
        // Conversion is left to the program's handler. Without one, this command does nothing.
        case dbcConvert:
          if (OnConvertSongs) OnConvertSongs(this, kSelectMarked);
          break;
        case dbcRecreateOverview: RecreateOverViewList(); break;
        // Commands not listed here are ignored.
        default: break;
      }
    }
  } catch (const EMusicDatabaseAbort&) {
    // The busy message has been shown.
  } catch (const std::exception& e) {
    // A menu command ends in the event loop: the user learns why it failed.
    messages_.ErrMessage(e.what());
  }
  // A front that toggled a check mark itself gets the true state back.
  SyncMenuChecks();
}
