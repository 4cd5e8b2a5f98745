#pragma once
// The internet search's result window "Such-Ergebnisse im Internet": a
// read-only list of artist and title (plain text, never markup); a double
// click opens the song's page on the search server in the browser.
// RunInternetSearchDialog asks nothing itself: the database has asked for the
// text already; it runs the search, shows the rows and waits (the event loop
// keeps running) until the window is closed.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "internet/internetsearch.h"

class QTreeWidget;
class TRuntime;
class TMessageFunctions;

class TINetSearchResultForm final : public QDialog {
  Q_OBJECT
public:
  TINetSearchResultForm(const std::vector<TINetSearchRow>& rows, std::string server, QWidget* parent = nullptr);

  QTreeWidget& List() { return *list_; }
  // Opens a song's page; the browser through the desktop by default.
  std::function<void(const std::string& url)> OpenPage;
  // Opens the page of the row (what a double click does).
  void OpenRow(int row);

private:
  std::vector<TINetSearchRow> rows_;
  std::string server_;
  QTreeWidget* list_;
};

// The search server and debug switch from the manager's settings, the search,
// then the window (modal until closed). False when the search failed (the user
// was told why).
bool RunInternetSearchDialog(QWidget* parent, TRuntime& runtime, TMessageFunctions& messages,
                             const std::string& text);
