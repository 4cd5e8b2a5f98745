/*
 * A seven-page setup dialog covers where launchers go, how song files are named and stored, the
 * root folder, the name pattern, the playback engine, first folders for the database and a desktop
 * to load. Each time it is shown, FormShow reloads every page from the database, the player and
 * the stored link path. Next and Prev move through the page stack and skip pages the storage
 * choice makes moot. Only the last page's OK runs Finish, which writes the choices back, moves the
 * launchers if their folder changed, accepts and loads the chosen desktop. Directories and
 * callbacks come in through the seams, and the constructor fills in defaults for any left empty.
 */
#include "manager/wizardform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "manager/optionsform.h"
#include "toolsapi/filetypes.h"
#include "toolsapi/folders.h"
#include "toolsapi/paths.h"
#include "toolsapi/text.h"
#include "toolsapi/trash.h"

namespace {

namespace fs = std::filesystem;

// CreateLinks writes these in this order: index 0 starts the program plainly, index 1 with
// "-install" and index 2 with "-uninstall". RemoveLinks trashes whichever of them exist.
constexpr const char* kLinkFiles[] = {"Melvox.desktop", "Melvox Installation.desktop", "Melvox Deinstallation.desktop"};
// Indexed by compare-grid column (Wave, MP3, WMA) and looked up directly under ProgramDir.
constexpr const char* kTestFiles[] = {"Test.wav", "Test.mp3", "Test.wma"};
// Shown only before an MCI test (grid row 2); answering no cancels that test.
constexpr const char* kMCIWarning =
    "MCI ist eine von Microsoft entwickelte Schnittstelle, sie kann den Rechner komplett zum Stillstand brigen! "
    "Andere Programme sollten vor dem Testen beendet und offene Dokumente abgespeichert werden. Fortfahren?";

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A read-only, frameless explanation text capped at 110 pixels high. Some callers raise the cap
// afterwards: 130 for storage, 140 for engine, and unlimited for the database status.
QPlainTextEdit* Memo(const char* name, const QString& text) {
  auto* memo = new QPlainTextEdit(text);
  memo->setObjectName(name);
  memo->setReadOnly(true);
  memo->setFrameShape(QFrame::NoFrame);
  memo->viewport()->setAutoFillBackground(false);
  memo->setMaximumHeight(110);
  return memo;
}

// Returns the same pointer, so a widget can be created, named and stored in one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Plural(1, "Album", "Alben") gives "1 Album"; Plural(3, ...) gives "3 Alben", and 0 also takes
// the plural form.
QString Plural(int n, const char* one, const char* many) {
  return n == 1 ? QString("1 %1").arg(one) : QString("%1 %2").arg(n).arg(many);
}

}  // namespace

// Each seam left empty (or a null Trash) gets a default before use. The directory values pass
// through BSA after their defaults are set, so injected and default values end up in the same form
// for the prefix tests in FormShow and the concatenations in LinkFolder.
TWizardForm::TWizardForm(TMusicDatabase& database, TPlaySound& player, TMessageFunctions& messages,
                         TWizardSeams seams, QWidget* parent)
    : QDialog(parent), db_(database), player_(player), messages_(messages), seams_(std::move(seams)) {
  if (seams_.ProgramDir.empty()) seams_.ProgramDir = GetProgramFilesDir();
  seams_.ProgramDir = BSA(seams_.ProgramDir);
  if (seams_.UserGroupDir.empty()) seams_.UserGroupDir = GetProgramGroupDir();
  if (seams_.CommonGroupDir.empty()) seams_.CommonGroupDir = GetCommonProgramGroupDir();
  seams_.UserGroupDir = BSA(seams_.UserGroupDir);
  seams_.CommonGroupDir = BSA(seams_.CommonGroupDir);
  if (seams_.Executable.empty()) seams_.Executable = S(QCoreApplication::applicationFilePath());
  // RemoveLinks calls Trash without checking it, so this default keeps it callable.
  if (!seams_.Trash) seams_.Trash = MoveToBin;
  setObjectName("TWizardForm");
  setWindowTitle("Assistent");
  setModal(true);
  resize(620, 480);
  auto* layout = new QVBoxLayout(this);
  pageControl1_ = Named(new QStackedWidget, "PageControl1");
  layout->addWidget(pageControl1_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  prevButton_ = Named(new QPushButton("< Zurück"), "PrevButton");
  nextButton_ = Named(new QPushButton("Weiter >"), "NextButton");
  cancelButton_ = Named(new QPushButton("Abbrechen"), "CancelButton");
  // Enter in any page advances, as if Next were clicked.
  nextButton_->setDefault(true);
  buttons->addWidget(prevButton_);
  buttons->addWidget(nextButton_);
  buttons->addSpacing(12);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  connect(prevButton_, &QPushButton::clicked, this, [this] { PrevButtonClick(); });
  connect(nextButton_, &QPushButton::clicked, this, [this] { NextButtonClick(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  // Runs after the buttons exist, and adds the pages in order, so each page's stack index is its
  // position in BuildPages.
  BuildPages();
}

// Each block builds one page and appends it to the stack. The numbered comments give the index
// that page ends up with.
void TWizardForm::BuildPages() {
  // 0: launchers.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(Memo("LinksMemo", "In welcher Programmgruppe des Startmenüs sollen Verknüpfungen erstellt werden?\n"
                                   "Die Verknüpfungen erscheinen im Anwendungsmenü Ihrer Arbeitsumgebung."));
    allUsersCheckBox_ = Named(new QCheckBox("Für alle Benutzer des Rechners installieren"), "AllUsersCheckBox");
    // Only a starting value; FormShow sets it from the stored link path and from write access.
    allUsersCheckBox_->setChecked(true);
    v->addWidget(allUsersCheckBox_);
    allUsersNote_ = Named(new QLabel("Dafür fehlen die Rechte: Nur ein Administrator kann Verknüpfungen für alle "
                                     "Benutzer anlegen."),
                          "AllUsersNote");
    allUsersNote_->setWordWrap(true);
    v->addWidget(allUsersNote_);
    auto* grid = new QGridLayout;
    linksRadioButton1_ = Named(new QRadioButton, "LinksRadioButton1");
    linksRadioButton2_ = Named(new QRadioButton, "LinksRadioButton2");
    linksRadioButton1_->setChecked(true);
    linksLabel4_ = Named(new QLabel("Melvox"), "LinksLabel4");
    linksLabel3_ = Named(new QLabel("Melvox"), "LinksLabel3");
    linksListBox_ = Named(new QListWidget, "LinksListBox");
    grid->addWidget(linksRadioButton1_, 0, 0);
    grid->addWidget(Named(new QLabel("Start"), "LinksLabel1"), 0, 1);
    grid->addWidget(new QLabel("›"), 0, 2);
    grid->addWidget(Named(new QLabel("Programme"), "LinksLabel2"), 0, 3);
    grid->addWidget(new QLabel("›"), 0, 4);
    grid->addWidget(linksLabel4_, 0, 5);
    grid->addWidget(linksRadioButton2_, 1, 0, Qt::AlignTop);
    grid->addWidget(new QLabel("Start"), 1, 1, Qt::AlignTop);
    grid->addWidget(new QLabel("›"), 1, 2, Qt::AlignTop);
    grid->addWidget(new QLabel("Programme"), 1, 3, Qt::AlignTop);
    grid->addWidget(new QLabel("›"), 1, 4, Qt::AlignTop);
    grid->addWidget(linksListBox_, 1, 5);
    grid->addWidget(new QLabel("›"), 1, 6, Qt::AlignTop);
    grid->addWidget(linksLabel3_, 1, 7, Qt::AlignTop);
    grid->setColumnStretch(5, 1);
    v->addLayout(grid, 1);
    // Switching radio buttons emits toggled for both of them, so the group list is rebuilt twice
    // per switch.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{allUsersCheckBox_, linksRadioButton1_, linksRadioButton2_})
      connect(b, &QAbstractButton::toggled, this, [this] { LinksOptionsChanged(); });
    pageControl1_->addWidget(page);
  }
  // 1: storage.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    moveFilesMemo_ = Memo("MoveFilesMemo", "");
    moveFilesMemo_->setMaximumHeight(130);
    v->addWidget(moveFilesMemo_);
    // Each row holds the address of the member to fill, so one loop creates, stores, labels and
    // connects all three buttons.
    const std::tuple<QRadioButton**, const char*, const char*, const char*> rows[] = {
        {&moveFilesRB1_, "MoveFilesRB1", "Namen und Ordner beibehalten",
         "Die Songs bleiben, wo sie sind, und behalten ihre Dateinamen."},
        {&moveFilesRB2_, "MoveFilesRB2", "Umbenennen, Ordner beibehalten",
         "Die Dateinamen werden aus den Angaben der Songs gebildet; die Ordner bleiben."},
        {&moveFilesRB3_, "MoveFilesRB3", "Umbenennen und nach Genre in Ordner verschieben",
         "Die Songs werden umbenannt und in einen Unterordner je Genre unter einem Hauptordner verschoben."}};
    for (const auto& [button, name, caption, note] : rows) {
      *button = Named(new QRadioButton(caption), name);
      v->addWidget(*button);
      auto* label = new QLabel(note);
      label->setWordWrap(true);
      label->setContentsMargins(24, 0, 0, 6);
      v->addWidget(label);
      // The example text is refreshed on every toggle, once for the button turned off and once for
      // the one turned on.
      connect(*button, &QRadioButton::toggled, this, [this] { MoveFilesRBClicked(); });
    }
    // This already fires MoveFilesRBClicked, before the root-folder and file-name edits of later
    // pages are built; its null checks handle that case.
    moveFilesRB3_->setChecked(true);
    v->addStretch(1);
    pageControl1_->addWidget(page);
  }
  // 2: root folder.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(Memo("RootDirMemo", "Wie lautet der Hauptordner für die Datenbank?\nIn ihm werden die Unterordner "
                                     "für die Genres angelegt."));
    rootDirModel_ = new QFileSystemModel(this);
    // Directories only, without "." and ".."; only the name column stays visible below.
    rootDirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    rootDirModel_->setRootPath("/");
    rootDirListBox_ = Named(new QTreeView, "RootDirListBox");
    rootDirListBox_->setModel(rootDirModel_);
    for (int c = 1; c < rootDirModel_->columnCount(); ++c) rootDirListBox_->hideColumn(c);
    rootDirListBox_->setHeaderHidden(true);
    rootFileModel_ = new QFileSystemModel(this);
    rootFileModel_->setFilter(QDir::Files);
    rootFileModel_->setNameFilters({"*.mp2", "*.mp3", "*.wav", "*.wma", "*.mod", "*.mid", "*.vqf"});
    // Files not matching the audio extensions are hidden rather than shown greyed out.
    rootFileModel_->setNameFilterDisables(false);
    rootDirFileListBox_ = Named(new QListView, "RootDirFileListBox");
    rootDirFileListBox_->setModel(rootFileModel_);
    auto* h = new QHBoxLayout;
    h->addWidget(rootDirListBox_, 3);
    h->addWidget(rootDirFileListBox_, 2);
    v->addLayout(h, 1);
    rootDirEdit_ = Named(new QLineEdit, "RootDirEdit");
    v->addWidget(rootDirEdit_);
    connect(rootDirListBox_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
              // RootDirListBoxChange: the chosen folder goes into the edit.
              const QString path = rootDirModel_->filePath(index);
              // The comparison stops an already equal path from being written again, which would
              // emit textChanged and re-sync the tree for nothing.
              if (!path.isEmpty() && rootDirEdit_->text() != path) rootDirEdit_->setText(path);
            });
    // The example text on the storage page quotes the root folder, so it is refreshed along with
    // the lists.
    connect(rootDirEdit_, &QLineEdit::textChanged, this, [this] {
      RootDirEditChange();
      MoveFilesRBClicked();
    });
    pageControl1_->addWidget(page);
  }
  // 3: file-name pattern.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(Memo("FileNameMemo", "Wie soll der Dateiname für die Songs aufgebaut sein?\nDie Felder in "
                                      "Prozentzeichen werden durch die Angaben des Songs ersetzt."));
    fileNameEdit_ = Named(new QLineEdit("%ARTIST% - %TITLE%"), "FileNameEdit");
    auto* button = Named(new QPushButton("Feld einfügen..."), "FileNameEditButton");
    fileNameFormatMenu_ = new QMenu(this);
    fileNameFormatMenu_->setObjectName("FileNameFormatMenu");
    // One menu action per pattern field; each appends that field to the edit in upper case between
    // percent signs.
    for (const char* field : kPatternFields) {
      const QString caption = field;
      fileNameFormatMenu_->addAction(caption, this, [this, caption] { AddFileNameFormatString(caption); });
    }
    connect(button, &QPushButton::clicked, this,
            [this, button] { fileNameFormatMenu_->popup(button->mapToGlobal(QPoint(0, button->height()))); });
    connect(fileNameEdit_, &QLineEdit::textChanged, this, [this] { MoveFilesRBClicked(); });
    auto* h = new QHBoxLayout;
    h->addWidget(fileNameEdit_, 1);
    h->addWidget(button);
    v->addLayout(h);
    v->addStretch(1);
    pageControl1_->addWidget(page);
  }
  // 4: engine.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    engineMemo_ = Memo("EngineMemo", "");
    engineMemo_->setMaximumHeight(140);
    v->addWidget(engineMemo_);
    // Rows follow engine_ minus one (FMOD, Ondix, MCI, WinAmp = 1..4); columns follow kTestFiles.
    compareGrid_ = Named(new QTableWidget(4, 3), "CompareGrid");
    compareGrid_->setHorizontalHeaderLabels({"Wave", "MP3", "WMA"});
    compareGrid_->setVerticalHeaderLabels({"FMOD", "Ondix", "MCI", "WinAmp"});
    compareGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    compareGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    compareGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    compareGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        item->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        compareGrid_->setItem(r, c, item);
      }
    compareGrid_->setMinimumHeight(150);
    connect(compareGrid_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { CompareGridDblClick(r, c); });
    // The first argument is the new current row, so selecting any cell in a row picks that row's
    // engine for the description.
    connect(compareGrid_, &QTableWidget::currentCellChanged, this, [this](int r) { CompareGridSelectCell(r); });
    v->addWidget(compareGrid_, 1);
    v->addWidget(Memo("EngineHintMemo", "Doppelklicken Sie auf eine der Zellen, um die entsprechende Engine mit Wave, "
                                        "MP3 oder WMA zu testen."));
    pageControl1_->addWidget(page);
  }
  // 5: first folders.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(Memo("CreateDbMemo", "Doppelklicken Sie auf einen Ordner, um seine Songs (mit allen Unterordnern) "
                                      "in die Datenbank aufzunehmen."));
    createDbModel_ = new QFileSystemModel(this);
    // Hidden folders are listed too. The model is read-only, so the tree cannot rename or move
    // anything.
    createDbModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    createDbModel_->setReadOnly(true);
    createDbShellTreeView_ = Named(new QTreeView, "CreateDbShellTreeView");
    createDbShellTreeView_->setModel(createDbModel_);
    for (int c = 1; c < createDbModel_->columnCount(); ++c) createDbShellTreeView_->hideColumn(c);
    createDbShellTreeView_->setHeaderHidden(true);
    createDbShellTreeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A single click toggles expansion, since double click is reserved for adding the folder to
    // the database.
    createDbShellTreeView_->setExpandsOnDoubleClick(false);
    connect(createDbShellTreeView_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
      createDbShellTreeView_->setExpanded(index, !createDbShellTreeView_->isExpanded(index));
    });
    connect(createDbShellTreeView_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { CreateDbShellTreeViewDblClick(S(createDbModel_->filePath(index))); });
    auto* h = new QHBoxLayout;
    h->addWidget(createDbShellTreeView_, 3);
    dbStatusMemo_ = Memo("DbStatusMemo", "");
    // The status text takes the full height beside the tree instead of the Memo cap.
    dbStatusMemo_->setMaximumHeight(QWIDGETSIZE_MAX);
    h->addWidget(dbStatusMemo_, 2);
    v->addLayout(h, 1);
    pageControl1_->addWidget(page);
  }
  // 6: finished.
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(Memo("FinishedMemo", "Die Einrichtung ist abgeschlossen. Mit \"OK\" werden die Einstellungen "
                                      "übernommen.\nWählen Sie noch aus, welcher Desktop (welche Fenster) "
                                      "angezeigt werden soll:"));
    desktopFilesListBox_ = Named(new QListWidget, "DesktopFilesListBox");
    v->addWidget(desktopFilesListBox_, 1);
    pageControl1_->addWidget(page);
  }
}

int TWizardForm::PageIndex() const { return pageControl1_->currentIndex(); }

void TWizardForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TWizardForm::FormShow() {
  finished_ = false;
  raise();
  activateWindow();
  pageControl1_->setCurrentIndex(wpLinks);

  // Both database flags set selects RB3; renaming alone selects RB2; anything else, including
  // genre moves without renaming, selects RB1.
  if (db_.RenameAndMoveMP3s() && db_.MoveMP3sAfterGenreChange()) moveFilesRB3_->setChecked(true);
  else if (db_.RenameAndMoveMP3s()) moveFilesRB2_->setChecked(true);
  else moveFilesRB1_->setChecked(true);
  // BSD is applied for display here, and Finish applies BSA when writing the value back.
  rootDirEdit_->setText(Q(BSD(db_.MP3MoveRootDir())));
  fileNameEdit_->setText(Q(db_.MP3NamePattern()));
  // setText emits nothing when the text is unchanged, so these explicit calls make sure the folder
  // lists and the example text always match the loaded values.
  RootDirEditChange();
  MoveFilesRBClicked();

  // The first engine flag set, in the order FMOD, Ondix, MCI, WinAmp, gives engine_ 1 to 4; with
  // none set it falls back to 1.
  engine_ = player_.UseFMOD() ? 1 : player_.UseOndix() ? 2 : player_.UseMCI() ? 3 : player_.UseWinAmp() ? 4 : 1;
  ShowEngineText();

  // The launcher group from the main window's link folder.
  const bool common = CommonGroupWritable();
  // All-users installs are offered only when the common group folder, or its nearest existing
  // parent, is writable.
  allUsersCheckBox_->setEnabled(common);
  allUsersNote_->setVisible(!common);
  // With no callback the link is empty. Neither prefix then matches, rest stays empty and the
  // check box follows write access.
  std::string link = seams_.GetLinkPath ? BSD(seams_.GetLinkPath()) : std::string();
  std::string rest;
  bool allUsers = common;
  // rfind(x, 0) == 0 is a prefix test, and the user group is tried first. A link of UserGroupDir +
  // "Games/Melvox" leaves rest as "Games/Melvox".
  if (link.rfind(seams_.UserGroupDir, 0) == 0) {
    allUsers = false;
    rest = link.substr(seams_.UserGroupDir.size());
  } else if (link.rfind(seams_.CommonGroupDir, 0) == 0) {
    allUsers = common;
    rest = link.substr(seams_.CommonGroupDir.size());
  }
  {
    // Blocking the signals avoids a list rebuild for each change; the single LinksOptionsChanged
    // call below does it once.
    const QSignalBlocker b1(allUsersCheckBox_), b2(linksRadioButton1_), b3(linksRadioButton2_);
    allUsersCheckBox_->setChecked(allUsers);
    linksRadioButton1_->setChecked(true);
  }
  LinksOptionsChanged();
  // For rest "Games/Melvox" the slash is at 5 and the group is "Games". A rest of just "Melvox"
  // has no slash, so it keeps the launchers directly under Programme (radio 1).
  if (const auto slash = rest.rfind('/'); slash != std::string::npos && slash > 0) {
    const QString group = Q(rest.substr(0, slash));
    // This emits toggled, which rebuilds the list from disk. A stored group that no longer exists
    // on disk is added afterwards and searched again, so found.front() always has an item.
    linksRadioButton2_->setChecked(true);
    QList<QListWidgetItem*> found = linksListBox_->findItems(group, Qt::MatchExactly);
    if (found.isEmpty()) linksListBox_->addItem(group);
    found = linksListBox_->findItems(group, Qt::MatchExactly);
    linksListBox_->setCurrentItem(found.front());
  }
  UpdateButtons();
}

// Prev is disabled on the first page, and Next reads "OK" on the last.
void TWizardForm::UpdateButtons() {
  prevButton_->setEnabled(PageIndex() != wpLinks);
  nextButton_->setText(PageIndex() == wpFinished ? "OK" : "Weiter >");
}

// From storage, RB3 goes to the root folder page, RB2 skips to the file-name page and RB1 skips to
// the engine page. Entering the folder page refreshes the status and roots the tree at "/". On the
// last page Next calls Finish and leaves the page unchanged.
void TWizardForm::NextButtonClick() {
  int next = PageIndex();
  switch (PageIndex()) {
    case wpLinks: next = wpMoveFiles; break;
    case wpMoveFiles:
      next = moveFilesRB3_->isChecked() ? wpRootDir : moveFilesRB2_->isChecked() ? wpFileNames : wpEngine;
      break;
    case wpRootDir: next = wpFileNames; break;
    case wpFileNames: next = wpEngine; break;
    case wpEngine:
      RefreshDbStatus();
      createDbModel_->setRootPath("/");
      createDbShellTreeView_->setRootIndex(createDbModel_->index("/"));
      next = wpCreateDb;
      break;
    case wpCreateDb:
      FillDesktopList();
      next = wpFinished;
      break;
    case wpFinished:
      Finish();
      return;
  }
  pageControl1_->setCurrentIndex(next);
  UpdateButtons();
}

// Mirrors the skips taken by NextButtonClick, so Prev returns to the page Next came from for the
// current storage choice.
void TWizardForm::PrevButtonClick() {
  int prev = PageIndex();
  switch (PageIndex()) {
    case wpLinks: return;
    case wpMoveFiles: prev = wpLinks; break;
    case wpRootDir: prev = wpMoveFiles; break;
    case wpFileNames: prev = moveFilesRB3_->isChecked() ? wpRootDir : wpMoveFiles; break;
    case wpEngine:
      prev = (moveFilesRB3_->isChecked() || moveFilesRB2_->isChecked()) ? wpFileNames : wpMoveFiles;
      break;
    case wpCreateDb: prev = wpEngine; break;
    case wpFinished:
      // Folders may have been added before moving on, so the status is recounted on the way back.
      RefreshDbStatus();
      prev = wpCreateDb;
      break;
  }
  pageControl1_->setCurrentIndex(prev);
  UpdateButtons();
}

// Cancel rejects without touching the database or player, and finished_ stays false.
void TWizardForm::CancelButtonClick() { reject(); }

// Builds the storage explanation with a three-line example for the selected option. The null
// checks cover calls made while BuildPages has not yet created the later pages' edits.
void TWizardForm::MoveFilesRBClicked() {
  QStringList lines = {"Wie soll die Datenbank auf der Festplatte aufgebaut werden?", "",
                       "Beispiel für die aktuelle Auswahl:"};
  const QString pattern = fileNameEdit_ != nullptr ? fileNameEdit_->text() : QString();
  if (moveFilesRB1_ != nullptr && moveFilesRB1_->isChecked()) {
    lines << "<Ordner 1>/<Interpret 1> - <Titel 1>" << "<Ordner 2>/<Interpret 2>: <Titel 2>"
          << "<Ordner 3>/(<Interpret 3>) <Title 3>"
          << "Die Songs behalten ihren Ordner und Dateinamen bei, es werden auch sonst keine Änderungen an ihnen "
             "vorgenommen.";
  } else if (moveFilesRB2_ != nullptr && moveFilesRB2_->isChecked()) {
    lines << "<Ordner 1>/<Interpret 1> - <Titel 1>" << "<Ordner 2>/<Interpret 2> - <Titel 2>"
          << "<Ordner 3>/<Interpret 3> - <Titel 3>"
          << QString("Die Dateinamen der Songs werden dabei in die Form %1 gebracht, sie behalten jedoch ihren "
                     "Ordner bei.")
                 .arg(pattern);
  } else if (moveFilesRB3_ != nullptr && moveFilesRB3_->isChecked()) {
    const QString root = rootDirEdit_ != nullptr ? Q(BSA(S(rootDirEdit_->text()))) : QString();
    lines << "<Hauptorder>/<Genre 1>/<Interpret 1> - <Titel 1>" << "<Hauptorder>/<Genre 2>/<Interpret 2> - <Titel 2>"
          << "<Hauptorder>/<Genre 3>/<Interpret 3> - <Titel 3>"
          << QString("Diese Songs werden nach %1<Genre> verschoben und ihr Name wird in die Form %2 gebracht.")
                 .arg(root, pattern);
  } else {
    // Reached only while no radio button is checked.
    lines << "<Fehler>";
  }
  // Checked after the text is built, because radio toggles during BuildPages can run this before
  // the memo is stored.
  if (moveFilesMemo_ == nullptr) return;
  moveFilesMemo_->setPlainText(lines.join('\n'));
  moveFilesMemo_->moveCursor(QTextCursor::Start);
}

void TWizardForm::AddFileNameFormatString(const QString& caption) {
  // "%ARTIST% - %TITLE%" with "Album" becomes "%ARTIST% - %TITLE% %ALBUM%"; the field is always
  // appended at the end with a leading space.
  fileNameEdit_->setText(fileNameEdit_->text() + " %" + caption.toUpper() + "%");
}

// Empty or relative input is ignored. For "/music/new/x", where only /music exists, the walk stops
// at /music; it also ends at the root, whose parent is itself.
void TWizardForm::RootDirEditChange() {
  // The lists follow the typed folder, or the nearest folder above it that exists.
  std::error_code ec;
  fs::path path = S(rootDirEdit_->text());
  if (path.empty() || !path.is_absolute()) return;
  while (!fs::is_directory(path, ec) && path != path.parent_path()) path = path.parent_path();
  const QString folder = Q(path.string());
  const QModelIndex index = rootDirModel_->index(folder);
  if (index.isValid() && rootDirListBox_->currentIndex() != index) {
    // Without the blocker, the tree's currentChanged would write the existing folder back into the
    // edit and replace what is being typed, for example "/music/new" with "/music".
    const QSignalBlocker block(rootDirListBox_->selectionModel());
    rootDirListBox_->setCurrentIndex(index);
    // Every ancestor is expanded so that the selected folder is actually visible in the tree.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) rootDirListBox_->expand(up);
    rootDirListBox_->scrollTo(index);
  }
  // setRootPath returns the model index of the folder, which becomes the root of the file list.
  rootDirFileListBox_->setRootIndex(rootFileModel_->setRootPath(folder));
}

void TWizardForm::ShowEngineText() {
  // One row per engine_ value minus one; null entries mark unused lines and are skipped.
  static const char* const kTexts[4][5] = {
      {"Aktuelle Auswahl: FMOD", "Resourcenverbrauch: sehr niedrig", "Einschränkungen:",
       "Spectrum Analyzer funktioniert nicht bei WMA", nullptr},
      {"Aktuelle Auswahl: Ondix", "Resourcenverbrauch: niedrig", "Einschränkungen:",
       "Spectrum Analyzer funktioniert nicht", "Leicht zähes Scrollen im Song"},
      {"Aktuelle Auswahl: MCI", "Resourcenverbrauch: niedrig", "Einschränkungen:",
       "Spectrum Analyzer funktioniert nicht", "Teilweise Kompletthänger des Betriebssystems"},
      {"Aktuelle Auswahl: WinAmp", "Resourcenverbrauch: hoch, da eigenes Interface", "Einschränkungen:",
       "Spectrum Analyzer funktioniert nicht", nullptr}};
  QStringList lines = {"Welche Engine soll zum Abspielen verwendet werden?", "Im Allgemeinen empfiehlt sich FMOD.", ""};
  // Clamping maps an out-of-range engine_ to the FMOD or WinAmp text instead of reading outside
  // the table.
  for (const char* line : kTexts[std::clamp(engine_, 1, 4) - 1])
    if (line != nullptr) lines << line;
  engineMemo_->setPlainText(lines.join('\n'));
}

void TWizardForm::CompareGridSelectCell(int row) {
  // Row -1 arrives when the current cell is cleared, and leaves the engine unchanged.
  if (row < 0 || row > 3) return;
  engine_ = row + 1;
  ShowEngineText();
}

// Plays the column's test file with only the row's engine switched on, asks whether it was heard,
// then stops and restores the player's previous flags. The cell shows "x" or "-", so testing never
// changes the engine that Finish saves.
void TWizardForm::CompareGridDblClick(int row, int column) {
  if (row < 0 || row > 3 || column < 0 || column > 2) return;
  // For example, column 1 with ProgramDir as stored gives ProgramDir + "Test.mp3".
  const std::string file = seams_.ProgramDir + kTestFiles[column];
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    messages_.ErrMessage("Der Test kann nicht durchgeführt werden, da die Datei " + file + " nicht vorhanden ist.");
    return;
  }
  if (row == 2 && !messages_.WarnMessage(kMCIWarning)) return;
  // Saved so the test leaves the player's engine choice as it found it; Finish later sets it from
  // engine_.
  const bool before[] = {player_.UseFMOD(), player_.UseOndix(), player_.UseMCI(), player_.UseWinAmp()};
  player_.SetUseFMOD(row == 0);
  player_.SetUseOndix(row == 1);
  player_.SetUseMCI(row == 2);
  player_.SetUseWinAmp(row == 3);
  bool played = true;
  try {
    player_.SetFileName(file);
    player_.Play();
    // An engine that cannot open the file leaves the player stopped.
    played = player_.Status() == TPSStatus::psPlaying;
  } catch (const std::exception&) {
    // An engine that throws counts as not played, and the user is not asked.
    played = false;
  }
  QString mark = "-";
  if (played) {
    mark = messages_.MessageBox("Konnten Sie den Ton höhren?", "Assistent", TMsgButtons::mbYesNo,
                                TMsgIcon::miQuestion) == TModalResult::mrYes
               ? "x"
               : "-";
  }
  // A failing Stop is swallowed so the flags below are always restored.
  try {
    player_.Stop();
  } catch (const std::exception&) {
  }
  player_.SetUseFMOD(before[0]);
  player_.SetUseOndix(before[1]);
  player_.SetUseMCI(before[2]);
  player_.SetUseWinAmp(before[3]);
  QTableWidgetItem* cell = compareGrid_->item(row, column);
  cell->setText(mark);
  // The icon follows the mark: a tick for "x", a cancel sign for "-".
  cell->setIcon(style()->standardIcon(mark == "x" ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
}

// If the common group folder does not exist yet, the nearest existing parent decides write access.
// An empty path makes access fail, which yields false.
bool TWizardForm::CommonGroupWritable() const {
  std::error_code ec;
  fs::path dir = BSD(seams_.CommonGroupDir);
  while (!dir.empty() && !fs::exists(dir, ec) && dir != dir.parent_path()) dir = dir.parent_path();
  return ::access(dir.c_str(), W_OK) == 0;
}

// The current selection's text is remembered, the list is refilled from the subfolders of the
// chosen group base and sorted case-insensitively, and the same name is selected again if it is
// still there. A missing or unreadable base sets ec and leaves the list empty.
void TWizardForm::LinksOptionsChanged() {
  linksListBox_->setEnabled(linksRadioButton2_->isChecked());
  linksLabel3_->setEnabled(linksRadioButton2_->isChecked());
  linksLabel4_->setEnabled(linksRadioButton1_->isChecked());
  const QString selected = linksListBox_->currentItem() ? linksListBox_->currentItem()->text() : QString();
  linksListBox_->clear();
  const std::string base = allUsersCheckBox_->isChecked() ? seams_.CommonGroupDir : seams_.UserGroupDir;
  std::error_code ec;
  QStringList groups;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) groups << Q(it->path().filename().string());
  groups.sort(Qt::CaseInsensitive);
  linksListBox_->addItems(groups);
  for (QListWidgetItem* item : linksListBox_->findItems(selected, Qt::MatchExactly)) linksListBox_->setCurrentItem(item);
}

// Errors from adding the folder are shown, and the status is recounted even on failure, so partial
// additions appear.
void TWizardForm::CreateDbShellTreeViewDblClick(const std::string& folder) {
  if (folder.empty()) return;
  try {
    db_.AddFolder(folder, true);
  } catch (const std::exception& e) {
    messages_.ErrMessage(e.what());
  }
  RefreshDbStatus();
}

// Songs come from Count, artists and albums from the sizes of their overview lists.
void TWizardForm::RefreshDbStatus() {
  const int songs = db_.Count();
  const int artists = db_.OverviewList(TOVType::ovArtist).Count();
  const int albums = db_.OverviewList(TOVType::ovAlbum).Count();
  dbStatusMemo_->setPlainText(QStringList{"Status der Datenbank:", Plural(songs, "Eintrag", "Einträge"),
                                          Plural(artists, "Interpret", "Interpreten"), Plural(albums, "Album", "Alben")}
                                  .join('\n'));
}

// Row 0 is kKeepDesktop, which carries no UserRole flag. The rows after it are the .df files in
// ProgramDir by sorted stem, and only those are loaded by Finish. Selecting row 0 makes keeping
// the current desktop the default.
void TWizardForm::FillDesktopList() {
  desktopFilesListBox_->clear();
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(seams_.ProgramDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && ExtractFileExtLower(it->path().filename().string()) == ".df")
      names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  desktopFilesListBox_->addItem(kKeepDesktop);
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DesktopIcon), Q(name), desktopFilesListBox_);
    item->setData(Qt::UserRole, true);  // a desktop file
  }
  desktopFilesListBox_->setCurrentRow(0);
}

std::string TWizardForm::LinkFolder() const {
  // The common folder is used only while the box is both checked and enabled, and it is enabled
  // only when writable.
  std::string folder = allUsersCheckBox_->isChecked() && allUsersCheckBox_->isEnabled() ? seams_.CommonGroupDir
                                                                                         : seams_.UserGroupDir;
  // With radio 2 and "Games" selected the result is UserGroupDir + "Games/" + "Melvox/"; with
  // radio 1 it is UserGroupDir + "Melvox/".
  if (linksRadioButton2_->isChecked() && linksListBox_->currentItem() != nullptr)
    folder += S(linksListBox_->currentItem()->text()) + "/";
  return folder + "Melvox/";
}

void TWizardForm::Finish() {
  // RB1 switches both database flags off and leaves the stored pattern and root untouched; RB2
  // stores only the pattern.
  if (moveFilesRB1_->isChecked()) {
    db_.SetRenameAndMoveMP3s(false);
    db_.SetMoveMP3sAfterGenreChange(false);
  } else if (moveFilesRB2_->isChecked()) {
    db_.SetRenameAndMoveMP3s(true);
    db_.SetMoveMP3sAfterGenreChange(false);
    db_.SetMP3NamePattern(S(fileNameEdit_->text()));
  } else {
    db_.SetRenameAndMoveMP3s(true);
    db_.SetMoveMP3sAfterGenreChange(true);
    db_.SetMP3MoveRootDir(BSA(S(rootDirEdit_->text())));
    db_.SetMP3NamePattern(S(fileNameEdit_->text()));
  }
  // Exactly one engine flag ends up set, matching engine_.
  player_.SetUseFMOD(engine_ == 1);
  player_.SetUseOndix(engine_ == 2);
  player_.SetUseMCI(engine_ == 3);
  player_.SetUseWinAmp(engine_ == 4);

  const std::string folder = LinkFolder();
  const std::string old = seams_.GetLinkPath ? seams_.GetLinkPath() : std::string();
  // Compared case-insensitively, so links are rebuilt only when the folder really differs. The old
  // folder is cleaned first, and the new path is stored before creation, so it is kept even if
  // CreateLinks throws.
  if (!SameTextI(BSA(old), folder)) {
    std::error_code ec;
    if (!old.empty() && fs::is_directory(old, ec)) RemoveLinks(old);
    if (seams_.SetLinkPath) seams_.SetLinkPath(folder);
    try {
      CreateLinks(folder);
    } catch (const std::exception& e) {
      messages_.ErrMessage(e.what());
    }
  }
  // Set before accept so it already reads true for code reacting to the dialog closing.
  finished_ = true;
  QListWidgetItem* desktop = desktopFilesListBox_->currentItem();
  const bool load = desktop != nullptr && desktop->data(Qt::UserRole).toBool();
  // The desktop path is taken before accept, and the load runs after it, so the dialog is closed
  // before the desktop changes.
  const std::string desktopFile = load ? seams_.ProgramDir + S(desktop->text()) + ".df" : std::string();
  accept();
  if (load && seams_.LoadDesktop) seams_.LoadDesktop(desktopFile);
}

// A failure to create the folder is ignored here; the three MakeLink calls then write into it.
void TWizardForm::CreateLinks(const std::string& folder) {
  const std::string dir = BSA(folder);
  std::error_code ec;
  fs::create_directories(dir, ec);
  MakeLink(dir + kLinkFiles[0], seams_.Executable, "Melvox", "", "melvox");
  MakeLink(dir + kLinkFiles[1], seams_.Executable, "Melvox Installation", "-install", "melvox");
  MakeLink(dir + kLinkFiles[2], seams_.Executable, "Melvox Deinstallation", "-uninstall", "melvox");
}

// Only the three known launcher files are trashed. The folder is removed only if that leaves it
// empty, so other files in it keep it alive.
void TWizardForm::RemoveLinks(const std::string& folder) {
  const std::string dir = BSA(folder);
  std::error_code ec;
  for (const char* name : kLinkFiles)
    if (fs::exists(dir + name, ec)) seams_.Trash(dir + name);
  if (fs::is_directory(BSD(dir), ec) && fs::is_empty(BSD(dir), ec)) fs::remove(BSD(dir), ec);
}
