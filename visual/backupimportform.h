#pragma once
// The backup-CD import's window: the found files with their genre and best
// match; the user plays, marks and removes rows, reads a corrections file, and
// takes the list over or discards it.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;
class QTreeWidget;
class TBackupImport;

class TBackupImportForm final : public QDialog {
  Q_OBJECT
public:
  explicit TBackupImportForm(TBackupImport& import, QWidget* parent = nullptr);

  QTreeWidget& List() { return *list_; }
  // The button with this caption (nullptr when none).
  QPushButton* Button(const QString& caption) const;

  // Plays a file in the program's player (nothing when unset).
  std::function<void(const std::string& path)> PlayFile;
  // Opens a file with the desktop's program (xdg-open by default).
  std::function<bool(const std::string& path)> OpenExternal;

  // The buttons' commands.
  void PlaySong();
  void PlayMatch();
  void PlaySongExternal();
  void MarkMatches();
  void RemoveSongs();
  void RemoveMatches();
  void ReadCorrections();
  void TakeOver();
  void Discard();

  // Fills the list from the rows.
  void Refresh();

private:
  std::vector<int> SelectedRows() const;
  int CurrentRow() const;
  TBackupImport& import_;
  QTreeWidget* list_;
  std::vector<QPushButton*> buttons_;
};

// Shows the window modally; true when the user took the list over.
bool RunBackupImportDialog(QWidget* parent, TBackupImport& import,
                           std::function<void(const std::string& path)> playFile = {});
