#pragma once
// The window "CD-Namen anpassen": every CD of the database's CDNames with its
// serial number and song count; the names can be edited in place. "OK" stores
// the listed names under the serials read back from their column.

#include <QDialog>

class QTreeWidget;
class QPushButton;
class TMusicDatabase;

class TCDNamesForm final : public QDialog {
  Q_OBJECT
public:
  explicit TCDNamesForm(TMusicDatabase& db, QWidget* parent = nullptr);

  QTreeWidget& List() { return *list_; }
  QPushButton& OkButton() { return *ok_; }
  QPushButton& CancelButton() { return *cancel_; }
  // Replaces CDNames by the listed names (what "OK" does before closing).
  void Apply();

private:
  TMusicDatabase& db_;
  QTreeWidget* list_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// Shows the window modally; true when "OK" stored the names.
bool RunCDNamesDialog(QWidget* parent, TMusicDatabase& db);
