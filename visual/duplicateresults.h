#pragma once
// The duplicate search's result window "Doppelte Einträge": a read-only list
// of the found pairs (similarity, title and length of both songs; the two
// song keys in hidden columns) with commands on the selected rows: play song
// 1 or 2 (in the player or externally), mark the songs in the song list,
// remove rows, remove songs from the database or move their files to the
// trash. The commands find the songs by key, so rows stay right while songs
// leave the database.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/database/duplicates.h"
#include "toolsapi/messages.h"

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TMusicDatabase;
class TPlaySound;

inline constexpr const char* kDuplicatesCaption = "Doppelte Einträge";
inline constexpr const char* kDuplicatesRemoveQuestion =
    "Sollen wirklich alle gewählten Songs aus der Datenbank entfernt werden?";
inline constexpr const char* kDuplicatesTrashQuestion =
    "Sollen wirklich alle gewählten Songs aus der Datenbank und vom Datenträger entfernt werden?";

// Columns of the list; the last two are hidden.
enum TDuplicateColumn : int { dcSimilarity, dcTitle1, dcLength1, dcTitle2, dcLength2, dcFile1, dcFile2, dcCount };

class TDuplicateResultForm final : public QDialog {
  Q_OBJECT
public:
  TDuplicateResultForm(TMusicDatabase& db, TMessageFunctions& messages, const std::vector<TDuplicateRow>& rows,
                       QWidget* parent = nullptr);

  QTreeWidget& List() { return *list_; }
  // The commands' menu (rebuilt on each right click; kept for tests).
  QMenu* CommandMenu();

  // Plays a song in the player; opens it with the desktop's application.
  std::function<void(const std::string& key)> PlaySong;
  std::function<void(const std::string& key)> PlayExternally;

  // Commands on the selected rows; `song` is 1 or 2.
  void PlaySelected(int song, bool externally);
  void MarkSelected();
  void RemoveSelectedRows();
  // Removes songs from the database (with `toTrash` their files go to the
  // trash too) after the question; rows of removed songs go as well.
  void RemoveSelectedSongs(int song, bool toTrash);

private:
  std::vector<QTreeWidgetItem*> SelectedItems() const;
  std::string Key(const QTreeWidgetItem* item, int song) const;

  TMusicDatabase& db_;
  TMessageFunctions& messages_;
  QTreeWidget* list_;
  QMenu* menu_ = nullptr;
};

// Shows the rows and runs the event loop until the window is closed or the
// database's cancel request is set. With a player, "abspielen" plays there.
void RunDuplicateResults(QWidget* parent, TMusicDatabase& db, TMessageFunctions& messages, TPlaySound* player,
                         const std::vector<TDuplicateRow>& rows);
