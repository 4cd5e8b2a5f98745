#pragma once
// TWizardForm ("Assistent"): the first-run and installation wizard. Seven
// pages: launcher group, how songs are stored, root folder, file-name pattern,
// playback engine with a listening test, first folders for the database and
// the desktop layout. Finishing writes the choices into the database and the
// player, creates the launchers and optionally loads a desktop file.

#include <QDialog>
#include <functional>
#include <string>

#include "toolsapi/messages.h"

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTreeView;
class QMenu;
class TMusicDatabase;
class TPlaySound;

// What the wizard reaches outside itself.
struct TWizardSeams {
  std::string ProgramDir;       // the test sounds and the desktop files, with "/" (default GetProgramFilesDir())
  std::string UserGroupDir;     // default GetProgramGroupDir()
  std::string CommonGroupDir;   // default GetCommonProgramGroupDir()
  std::string Executable;       // the launchers' target (default the running program)
  std::function<bool(const std::string& file)> Trash;                // default MoveToBin
  std::function<std::string()> GetLinkPath;                          // the main window's link folder
  std::function<void(const std::string& path)> SetLinkPath;
  std::function<void(const std::string& desktopFile)> LoadDesktop;  // restarts the program
};

enum TWizardPage : int { wpLinks, wpMoveFiles, wpRootDir, wpFileNames, wpEngine, wpCreateDb, wpFinished };

inline constexpr const char* kKeepDesktop = "< Aktuellen Desktop beibehalten >";

class TWizardForm final : public QDialog {
  Q_OBJECT
public:
  TWizardForm(TMusicDatabase& database, TPlaySound& player, TMessageFunctions& messages, TWizardSeams seams,
              QWidget* parent = nullptr);

  bool FirstStart() const { return firstStart_; }
  void SetFirstStart(bool value) { firstStart_ = value; }
  int Engine() const { return engine_; }  // 1 FMOD, 2 Ondix, 3 MCI, 4 Winamp
  int PageIndex() const;

  // Launchers in `folder` (created with its parents) and their removal.
  void CreateLinks(const std::string& folder);
  void RemoveLinks(const std::string& folder);
  // True when launchers may be written for every user.
  bool CommonGroupWritable() const;

  // Handlers.
  void FormShow();
  void PrevButtonClick();
  void NextButtonClick();
  void CancelButtonClick();
  void MoveFilesRBClicked();
  void AddFileNameFormatString(const QString& caption);
  void CompareGridDblClick(int row, int column);
  void CompareGridSelectCell(int row);
  void LinksOptionsChanged();
  void CreateDbShellTreeViewDblClick(const std::string& folder);
  void RootDirEditChange();
  void RefreshDbStatus();
  void FillDesktopList();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildPages();
  void UpdateButtons();
  void ShowEngineText();
  void Finish();
  std::string LinkFolder() const;

  TMusicDatabase& db_;
  TPlaySound& player_;
  TMessageFunctions& messages_;
  TWizardSeams seams_;
  bool firstStart_ = false;
  bool finished_ = false;
  int engine_ = 1;

  QStackedWidget* pageControl1_ = nullptr;
  QPushButton *prevButton_ = nullptr, *nextButton_ = nullptr, *cancelButton_ = nullptr;
  QCheckBox* allUsersCheckBox_ = nullptr;
  QLabel* allUsersNote_ = nullptr;
  QRadioButton *linksRadioButton1_ = nullptr, *linksRadioButton2_ = nullptr;
  QListWidget* linksListBox_ = nullptr;
  QLabel *linksLabel3_ = nullptr, *linksLabel4_ = nullptr;
  QPlainTextEdit* moveFilesMemo_ = nullptr;
  QRadioButton *moveFilesRB1_ = nullptr, *moveFilesRB2_ = nullptr, *moveFilesRB3_ = nullptr;
  QFileSystemModel* rootDirModel_ = nullptr;
  QFileSystemModel* rootFileModel_ = nullptr;
  QTreeView* rootDirListBox_ = nullptr;
  QListView* rootDirFileListBox_ = nullptr;
  QLineEdit* rootDirEdit_ = nullptr;
  QLineEdit* fileNameEdit_ = nullptr;
  QMenu* fileNameFormatMenu_ = nullptr;
  QPlainTextEdit* engineMemo_ = nullptr;
  QTableWidget* compareGrid_ = nullptr;
  QFileSystemModel* createDbModel_ = nullptr;
  QTreeView* createDbShellTreeView_ = nullptr;
  QPlainTextEdit* dbStatusMemo_ = nullptr;
  QListWidget* desktopFilesListBox_ = nullptr;
};
