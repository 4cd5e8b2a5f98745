// The playlist menu and its commands.

#include <filesystem>

#include "core/playlist/playlist.h"
#include "core/playlist/playlistfiles.h"

namespace {

// One menu row: command id, caption and shortcut bits.
struct TMenuRow {
  int command;
  const char* caption;
  std::uint16_t shortCut;
};

// Separator after the file commands; image indices 60.. in this order.
constexpr TMenuRow kFileRows[] = {
    {plcNew, "Neue PlayList", kShortCutCtrl | kShortCutShift | 'N'},
    {plcOpen, "PlayList öffnen...", kShortCutCtrl | kShortCutShift | 'O'},
    {plcSave, "PlayList speichern", kShortCutCtrl | kShortCutShift | 'S'},
    {plcSaveAs, "PlayList speichern unter...", kShortCutCtrl | kShortCutAlt | kShortCutShift | 'S'},
    {plcSaveLinks, "PlayList als Link-Liste speichern...", 0},
};
constexpr TMenuRow kEntryRows[] = {
    {plcRemoveMarked, "Markierte Einträge entfernen", 0x102E},
    {plcMarkSong, "Dieses Lied markieren", kShortCutCtrl | kShortCutShift | 'F'},
    {plcRemoveUnavailable, "Nicht verfügbare Lieder entfernen", kShortCutCtrl | kShortCutShift | 0x2E},
};
// Image indices count up across both tables, and the separator takes none: file rows get 60–64,
// entry rows 65–67.
constexpr int kFirstImage = 60;

}  // namespace

// Built on the first call only; later calls return the same item. The click handler captures this
// playlist.
TMenuExItem& TPlayList::Menu() {
  if (menu_ != nullptr) return *menu_;
  menu_ = std::make_unique<TMenuExItem>("PlayList");
  int image = kFirstImage;
  for (const TMenuRow& row : kFileRows) menu_->Add(row.caption, row.command, row.shortCut, image++);
  menu_->AddSeparator();
  for (const TMenuRow& row : kEntryRows) menu_->Add(row.caption, row.command, row.shortCut, image++);
  menu_->OnClick = [this](TMenuExItem& item) { MenuClick(item); };
  return *menu_;
}

// A plain save reuses the current name. Otherwise the dialog starts from it, and a name without
// extension gets ".zubpl", so SaveToFile writes the own format.
void TPlayList::SaveWithDialog(bool askName) {
  if (!askName && !playListFileName_.empty()) {
    SaveToFile(playListFileName_);
    return;
  }
  std::string file = playListFileName_;
  if (messages_.SaveFileDialog("PlayList speichern unter", kPlayListFilter, file) && !file.empty()) {
    if (std::filesystem::path(file).extension().empty()) file += std::string(".") + kPlayListDefaultExt;
    SaveToFile(file);
  }
}

void TPlayList::MenuClick(TMenuExItem& item) {
  switch (item.Command()) {
    case plcNew:
      // The file name is forgotten too, so a later Save asks for a new name.
      playListFileName_.clear();
      Clear();
      break;
    case plcOpen: {
      std::string file = playListFileName_;
      // A cancelled dialog or an empty name leaves the list untouched.
      if (messages_.OpenFileDialog("PlayList öffnen", kPlayListFilter, file) && !file.empty())
        SetPlayListFileName(file);
      break;
    }
    case plcSave: SaveWithDialog(false); break;
    case plcSaveAs: SaveWithDialog(true); break;
    case plcSaveLinks: {
      std::error_code ec;
      // If the working folder cannot be read, the dialog starts from an empty path.
      std::string dir = std::filesystem::current_path(ec).string();
      if (messages_.SelectDirectoryEx("PlayList als Link-Liste speichern", dir)) SaveAsLinkList(dir);
      break;
    }
    case plcRemoveMarked:
      // Does nothing when no visual list is registered.
      if (visPlayList_ != nullptr) visPlayList_->RemoveSelected();
      break;
    case plcMarkSong: MarkSong(-1); break;
    case plcRemoveUnavailable: RemoveUnavailable(); break;
    default: break;
  }
}
