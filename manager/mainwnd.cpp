/*
 * Builds the manager's main window. It makes the database, playlist, player and remote-control
 * components under one owner and wraps each visual component in a dock form around the central
 * song list. Loading of settings, data files and menus waits for a one-shot timer, which starts
 * after the window's first paint or at the latest a second after construction. Closing writes
 * settings and data files unless a desktop load or uninstall has set denyWrite_ or terminated_.
 * loaded_ and startUpDone_ record how far start-up got. The destructor removes everything that
 * refers to the components before the owner that holds them.
 */
#include "manager/mainwnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/database/writegroups.h"
#include "encoding/songconversion.h"
#include "platform/filelock.h"
#include "toolsapi/folders.h"
#include "toolsapi/formplacement.h"
#include "toolsapi/rwreg.h"
#include "toolsapi/trash.h"
#include "manager/optionsform.h"
#include "manager/wizardform.h"
#include "visual/backupimportform.h"
#include "visual/cdnamesform.h"
#include "visual/comparablefiles.h"
#include "visual/duplicateresults.h"
#include "visual/id3propertyview.h"
#include "visual/inetsearchresults.h"
#include "visual/id3tageditor.h"
#include "visual/musicoverview.h"
#include "visual/visplaylist.h"
#include "visual/visplaysound.h"
#include "visual/spectrumform.h"

namespace {

namespace fs = std::filesystem;

// Asked when the stored database loaded only in part. Declining closes the window before loaded_
// is set, so nothing is saved over the file.
constexpr const char* kPartialDatabaseWarning =
    "Die Standard-Datenbank wurde nicht komplett importiert. Wenn Sie nun fortfahren, wird beim Beenden die "
    "Standard-Datenbank auf der Festplatte mit der nur halb importierten überschrieben => Die noch nicht "
    "importierten Songs gehen (in der Datenbank) verloren. Trotzdem fortfahren?";
constexpr const char* kBusyQuestion =
    "Es wird noch eine Aktion ausgeführt. Brechen Sie diese zuerst ab, bevor Sie das Programm beenden. "
    "Aktion jetzt abbrechen?";
constexpr const char* kRestartWarning =
    "Zum Laden eines Desktops muss das Programm neu gestartet werden. Desktop nun laden?";

// The view menu's entries: caption and ID, in menu order.
struct TViewRow {
  int id;
  const char* caption;
};
// The order here is the order of the Ansicht entries. BuildViewMenu leaves out any row whose form
// does not exist.
constexpr TViewRow kViewRows[] = {
    {mmOptions, "Optionen"},           {mmOverview, "Übersicht"},
    {mmPlayList, "Playlist"},          {mmProperties, "Eigenschaften"},
    {mmID3Tag, "ID3-Tag"},             {mmPlayer, "Player"},
    {mmCompFiles, "Vergleichbare Einträge"}, {mmSpectrum, "Spectrum Analyzer"},
};
// Each view entry's image is this value plus its ID's distance from mmOptions, so the mmOptions
// entry itself gets image 103.
constexpr int kViewFirstImage = 103;
// Start-up begins at the latest this long after the window was made, painted or not.
constexpr int kStartUpFallbackMs = 1000;

// A file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a data file through `write` into a pending copy and puts it in place
// only when its bytes differ from the file there: an unchanged file is not written.
void ReplaceIfChanged(const std::string& target, const std::function<void(const std::string&)>& write) {
  // For a target /d/playlist.m3u the pending copy is /d/.pending/playlist.m3u. It sits beside the
  // target, so the finished copy can be renamed over it.
  const fs::path pending = fs::path(target).parent_path() / ".pending" / fs::path(target).filename();
  std::error_code ec;
  // Errors land in ec instead of being thrown. If the folder cannot be made, the rename below
  // reports it.
  fs::create_directories(pending.parent_path(), ec);
  write(pending.string());
  // A missing target always takes the new copy. An existing target is replaced only when the bytes
  // differ; otherwise the old file stays untouched.
  if (fs::exists(target, ec) && ReadFileBytes(target) == ReadFileBytes(pending.string())) {
    fs::remove(pending, ec);
  } else {
    fs::rename(pending, target, ec);
    // Only a failed rename is an error, and it goes to whoever called SaveDataFiles.
    if (ec) throw std::runtime_error("Die Datei " + target + " kann nicht geschrieben werden (" + ec.message() + ")");
  }
  // The save locks the pending copy like any data file; its lock goes with it.
  fs::remove(pending.string() + ".lock", ec);
  fs::remove(pending.parent_path(), ec);  // only when empty
}

// Appends a slash unless the string already ends in one or is empty, so "/a/b" becomes "/a/b/".
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

// Fills every seam the caller left empty with the program's real behaviour. This lets the demo
// tool and tests replace the runner, restart, termination and wizard, while the program itself
// passes TManagerSeams{}. No settings are read here; that waits for Timer1Timer.
TMelvoxMainWnd::TMelvoxMainWnd(TRuntime& runtime, TMessageFunctions& messages, TManagerSeams seams,
                               std::vector<std::string> args)
    : runtime_(runtime), messages_(messages), seams_(std::move(seams)), args_(std::move(args)),
      owner_(std::make_unique<TComponent>()) {
  if (seams_.DataDir.empty()) seams_.DataDir = GetDataDir();
  seams_.DataDir = WithSlash(seams_.DataDir);
  if (seams_.DataHome.empty()) seams_.DataHome = GetDataHomeDir();
  if (seams_.Home.empty()) seams_.Home = GetHomeDir();
  if (seams_.Executable.empty()) seams_.Executable = QCoreApplication::applicationFilePath().toStdString();
  if (!seams_.Runner) seams_.Runner = RunProgram;
  if (!seams_.Trash) seams_.Trash = MoveToBin;
  if (!seams_.Restart) {
    seams_.Restart = [](const std::string& exe) { QProcess::startDetached(QString::fromStdString(exe), {}); };
  }
  if (!seams_.Terminate) seams_.Terminate = [] { QCoreApplication::exit(0); };
  if (!seams_.RunWizard) seams_.RunWizard = [](QDialog& wizard) { return wizard.exec(); };

  setObjectName("MelvoxMainWnd");
  setWindowTitle(caption_);
  resize(1000, 680);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
  // Resources load before the binder takes their menu images and before any visual component is
  // given them.
  resources_.Load(TVisResources::DefaultFile(), &messages_);
  binder_.SetImages(&resources_.MenuImages());

  // FormCreate: the components with their start values, then the forms.
  CreateComponents();
  musicListView1_ = new TMusicListView(messages_, this);
  musicListView1_->setObjectName("MusicListView1");
  musicListView1_->SetResources(&resources_);
  musicListView1_->SetMusicDatabase(musicDatabase1_);
  musicListView1_->SetDatabaseMenu(&musicDatabase1_->Menu());
  setCentralWidget(musicListView1_);
  CreateDockForms();
  CreateOptionsForm();
  // Until the user's own layout is loaded only the everyday forms are shown;
  // the others open from the view menu.
  for (int id : {mmOptions, mmCompFiles, mmSpectrum})
    if (TDockForm* form = DockFormByID(id)) form->hide();

  // Disabled until ArmStartUp; with its 1 ms interval it runs Timer1Timer from the event loop soon
  // after.
  timer1_ = new TTimer(owner_.get(), runtime_);
  timer1_->SetEnabled(false);
  timer1_->SetInterval(1);
  timer1_->OnTimer = [this](TComponent*) { Timer1Timer(); };
  // The application-wide filter watches for the first paint. The single shot arms start-up anyway
  // after kStartUpFallbackMs, even if no paint ever arrives.
  qApp->installEventFilter(this);
  QTimer::singleShot(kStartUpFallbackMs, this, [this] { ArmStartUp(); });
}

// The first caller arms start-up and later calls return at once, so the first paint and the
// fallback cannot both start it. Removing the filter stops every later event from passing through
// eventFilter.
void TMelvoxMainWnd::ArmStartUp() {
  if (armed_) return;
  armed_ = true;
  qApp->removeEventFilter(this);
  if (timer1_ != nullptr) timer1_->SetEnabled(true);
}

// The event is always handed on to the base class, so watching for the first paint swallows
// nothing.
bool TMelvoxMainWnd::eventFilter(QObject* watched, QEvent* event) {
  // The first paint of any part of the window starts the start-up; the timer
  // ticks after this paint has reached the screen.
  if (!armed_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this)
    ArmStartUp();
  return QMainWindow::eventFilter(watched, event);
}

TMelvoxMainWnd::~TMelvoxMainWnd() {
  // If start-up was never armed, the filter is still installed on the application and has to come
  // off before the window goes.
  if (!armed_) qApp->removeEventFilter(this);
  // The menus, bands, controls and the media-control service refer to the components: they go first.
  mpris_.reset();
  if (dspDraw1_ != nullptr) {
    dspDraw1_->SetEnabled(false);  // the player program lets go of the block while it can be told
    dspDraw1_->SetPlayerLink(nullptr);
  }
  menuBar()->clear();
  for (int id : bandOrder_) delete binder_.Band(id);
  delete prgForm_.data();
  for (TDockForm* form : dockForms_) {
    // The callback is cleared before deletion. Otherwise the form's hide event would call
    // SyncViewMenu on a window that is partly torn down.
    form->OnVisibleChanged = nullptr;
    delete form;
  }
  delete takeCentralWidget();
  // Last, because the owner holds the database, playlist, player, remote control and spectrum draw
  // that everything deleted above refers to.
  owner_.reset();
}

// Makes the three core components under owner_ and hooks the database's dialogs to this window. It
// then sets their start values, links them, and adds the remote control. Progress and menu events
// are routed to the window's handlers at the end.
void TMelvoxMainWnd::CreateComponents() {
  musicDatabase1_ = new TMusicDatabase(owner_.get(), runtime_, messages_);
  musicDatabase1_->SetName("MusicDatabase1");
  playList1_ = new TPlayList(owner_.get(), messages_);
  playList1_->SetName("PlayList1");
  playSound1_ = new TPlaySound(owner_.get(), runtime_, messages_);
  playSound1_->SetName("PlaySound1");

  TMusicDatabase& db = *musicDatabase1_;
  db.OnInternetSearch = [this](TComponent*, const std::string& text) {
    RunInternetSearchDialog(this, runtime_, messages_, text);
  };
  // A failed conversion is shown as an error message and does not leave the handler.
  db.OnConvertSongs = [this](TComponent*, int selection) {
    TSongConversion conversion(*musicDatabase1_, messages_);
    try {
      conversion.ConvertSongs(selection);
    } catch (const ESongConversion& e) {
      messages_.ErrMessage(e.what());
    }
  };
  // A song played from the import dialog goes straight to the player by its file name.
  db.OnBackupImport = [this](TBackupImport& import) {
    return RunBackupImportDialog(this, import, [this](const std::string& path) {
      playSound1_->SetFileName(path);
      playSound1_->Play();
    });
  };
  db.OnEditCDNames = [this](TMusicDatabase& d) { return RunCDNamesDialog(this, d); };
  db.OnShowDuplicates = [this](TComponent*, std::vector<TDuplicateRow>& rows, bool) {
    RunDuplicateResults(this, *musicDatabase1_, messages_, playSound1_, rows);
  };
  db.SetSortType(TSortType::stArtist);
  db.SetMP3MoveRootDir(GetMusicDir());
  db.SetMP3MoveSubDirs({"Unsorted", "Alternative, Psychedelic, Punk, Funk", "Comedy", "Hard Rock, Heavy Metal",
                        "Jazz, Blues, Latin, Reggae", "Mystic", "Oldies", "Rap", "Rock, Pop", "Soul, Soft",
                        "Techno, Trance, Dance, Wave, Rave", "Trailers & Game-Soundtracks", "Stimmungs-Lieder"});
  db.SetMP3NamePattern("%ARTIST% - %TITLE%");
  db.SetUseWinAmpForLenCheck(false);
  db.SetRenameAndMoveMP3s(true);
  db.OnOpenReport = [](const std::string& file) { QProcess::startDetached("xdg-open", {QString::fromStdString(file)}); };

  TPlayList& list = *playList1_;
  list.SetScan(false);
  list.SetScanTime(10000);
  list.SetRepeatAll(false);
  list.SetCopyMp3sBeforePlay(false);

  TPlaySound& player = *playSound1_;
  player.SetPlayExtern(true);
  player.SetTimerInterval(250);
  player.SetAutoStop(0);
  player.SetFMODCrossoverTime(10000);
  player.SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_DSOUND);
  player.SetFMODMixRate(44100);
  player.SetFMODSoftChannels(32);
  player.SetFMODBufferSize(0);
  player.SetWinAmpClassName("WinAmp v1.x");
  player.SetWinAmpFile("WinAmp.exe");
  player.SetOndixBufferCount(4);
  player.SetOndixBufferSize(32768);

  // The links are mutual: each setter also sets the other side.
  list.SetMusicDatabase(&db);
  list.SetPlaySound(&player);
  player.SetMusicDatabase(&db);

  // Other programs and the desktop's media keys drive the player through the
  // remote control; without its window the program runs on without it.
  try {
    remoteControl1_ = new TRemoteControl(owner_.get(), runtime_, messages_);
    remoteControl1_->SetName("RemoteControl1");
    remoteControl1_->SetMusicDatabase(&db);
    remoteControl1_->SetPlayList(&list);
    remoteControl1_->SetPlaySound(&player);
    remoteControl1_->OnCloseMainForm = [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); };
    // The media-control service is made only when the seam asks for it. It also needs the remote
    // control: if that throws, this line is skipped.
    if (seams_.MediaControls)
      mpris_ = std::make_unique<TMprisService>(*remoteControl1_, [this] { show(); raise(); activateWindow(); },
                                               [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
  } catch (const ERemoteControl& e) {
    messages_.ErrMessage(e.what());
  }

  // These hooks sit outside the try, so progress and menu clicks reach the window even when the
  // remote control failed.
  db.OnStartProgress.Add([this](TComponent*) { MusicDatabase1StartProgress(); });
  db.OnEndProgress.Add([this](TComponent*) { MusicDatabase1EndProgress(); });
  db.OnResetProgress.Add([this](TComponent*) { MusicDatabase1ResetProgress(); });
  db.OnProgress.Add([this](TComponent*, int cur, int max, int curSub, int maxSub, TProgressType type,
                           const std::string& descr) { MusicDatabase1Progress(cur, max, curSub, maxSub, type, descr); });
  db.OnCaptionChanged.Add([this](TComponent*) { MusicDatabase1CaptionChanged(); });
  db.OnMenuItemClicked.Add([this](TComponent*, TMenuExItem& item, std::int64_t id, bool& cont) {
    MusicDatabase1MenuItemClicked(item, id, cont);
  });
}

void TMelvoxMainWnd::CreateDockForms() {
  // Each dock form hosts one visual component bound to the window's components;
  // the view menu lists the forms made here.
  auto* overview = new TMusicOverview(messages_);
  overview->SetMusicDatabase(musicDatabase1_);
  overview->SetOVType(TOVType::ovArtist);
  dockForms_.push_back(new TDockForm("TOverviewForm", "Übersicht", mmOverview, overview, this));

  auto* visPlayList = new TVisPlayList();
  visPlayList->SetResources(&resources_);
  visPlayList->SetPlayList(playList1_);
  dockForms_.push_back(new TDockForm("TPlaylistForm", "Playlist", mmPlayList, visPlayList, this));

  auto* propertyView = new TID3PropertyView();
  propertyView->SetMusicDatabase(musicDatabase1_);
  dockForms_.push_back(new TDockForm("TPropertyForm", "Eigenschaften", mmProperties, propertyView, this));

  id3TagEditor_ = new TID3TagEditor();
  id3TagEditor_->SetMusicDatabase(musicDatabase1_);
  dockForms_.push_back(new TDockForm("TID3TagForm", "ID3-Tag", mmID3Tag, id3TagEditor_, this));
  musicListView1_->SetTagEditorMenu(&id3TagEditor_->Menu());

  auto* visPlaySound = new TVisPlaySound();
  visPlaySound->SetResources(&resources_);
  visPlaySound->SetPlaySound(playSound1_);
  visPlaySound->SetCrossover(TCrossover::coNone);
  dockForms_.push_back(new TDockForm("TPlayerForm", "Player", mmPlayer, visPlaySound, this));

  // One area per form pushed above, in the same order. It must keep one entry for each of the five
  // forms made so far.
  const Qt::DockWidgetArea areas[] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::RightDockWidgetArea,
                                      Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea};
  for (std::size_t i = 0; i < dockForms_.size(); ++i) {
    TDockForm* form = dockForms_[i];
    addDockWidget(areas[i], form);
    addDockWidget(Qt::RightDockWidgetArea, form);
    // Showing or hiding a form keeps its check mark in the view menu in step.
    form->OnVisibleChanged = [this](TDockForm&, bool) { SyncViewMenu(); };
  }

  // The songs comparable to the first marked song of the song list, kept
  // current only while the form is shown.
  auto* comparable = new TComparableFilesDisplayer();
  comparable->SetMusicDatabase(musicDatabase1_);
  comparable->SetDisplayType(TCFDDisplayType::dtAll);
  comparable->SetSimilarSounding(33);
  comparable->SetIgnoreAllWithUnknownGenre(false);
  auto* compForm = new TDockForm("TCompFilesForm", "Vergleichbare Einträge", mmCompFiles, comparable, this);
  dockForms_.push_back(compForm);
  addDockWidget(Qt::RightDockWidgetArea, compForm);
  const auto follow = [this, comparable] {
    if (comparable->isVisible()) comparable->ShowSong(musicListView1_->FirstSelected());
  };
  connect(musicListView1_, &TMusicListView::MarksChanged, comparable, follow);
  // When shown, the form catches up with marks made while it was hidden, and its menu check
  // follows.
  compForm->OnVisibleChanged = [this, follow](TDockForm&, bool) {
    follow();
    SyncViewMenu();
  };

  // The spectrum display and its form.
  auto* dspDraw = new TDSPDraw(owner_.get());
  dspDraw->SetName("DSPDraw1");
  dspDraw->SetStyle(TSpectrumStyle::ssCircle);
  dspDraw->SetScale(4.0f);
  dspDraw->SetMaxFrequency(16538);
  dspDraw->SetPlaySound(playSound1_);
  // With the player program the block is filled there (command 36).
  spectrumLink_ = std::make_unique<TExternSpectrumLink>(*playSound1_);
  dspDraw->SetPlayerLink(spectrumLink_.get());
  dspDraw1_ = dspDraw;
  auto* spectrumForm = new TSpectrumForm();
  spectrumForm->SetDSPDraw(dspDraw);
  auto* spectrumDock = new TDockForm("TSpectrumForm", "Spectrum Analyzer", mmSpectrum, spectrumForm, this);
  dockForms_.push_back(spectrumDock);
  addDockWidget(Qt::RightDockWidgetArea, spectrumDock);
  spectrumDock->OnVisibleChanged = [this](TDockForm&, bool) { SyncViewMenu(); };
}

// The database, playlist and player go to the options form directly. The overview and player
// display widgets are added only when those forms exist and their widgets have the expected type;
// otherwise those targets stay null.
void TMelvoxMainWnd::CreateOptionsForm() {
  TOptionsTargets targets{musicDatabase1_, playList1_, playSound1_, nullptr, nullptr};
  if (TDockForm* form = DockFormByID(mmOverview)) targets.O = qobject_cast<TMusicOverview*>(form->widget());
  if (TDockForm* form = DockFormByID(mmPlayer)) targets.V = qobject_cast<TVisPlaySound*>(form->widget());
  optionsForm_ = new TOptionsForm(messages_, targets);
  // Its pages are larger than a dock beside the song list: they scroll there
  // instead of widening the window.
  auto* scroll = new QScrollArea;
  scroll->setWidget(optionsForm_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* form = new TDockForm("TOptionsForm", "Optionen", mmOptions, scroll, this);
  dockForms_.push_back(form);
  addDockWidget(Qt::RightDockWidgetArea, form);
  // It shares its place with the property view until the user moves it.
  if (TDockForm* beside = DockFormByID(mmProperties)) tabifyDockWidget(beside, form);
  form->OnVisibleChanged = [this](TDockForm&, bool) { SyncViewMenu(); };
}

// Linear search through dockForms_. The first form with the ID wins, and null means there is no
// such form, which every caller here checks.
TDockForm* TMelvoxMainWnd::DockFormByID(int viewId) const {
  for (TDockForm* form : dockForms_)
    if (form->ViewID() == viewId) return form;
  return nullptr;
}

// ---- Start-up

void TMelvoxMainWnd::Timer1Timer() {
  // Runs once. The flag and the deleted timer keep a second tick from loading everything twice.
  if (startedUp_) return;
  startedUp_ = true;
  delete timer1_;
  timer1_ = nullptr;
  ArmStartUp();
  try {
    // Dock placements are applied before the main window's stored geometry is set below.
    LoadAllDockForms(dockForms_, kMainKey);
    musicDatabase1_->ReadOptionsFromReg(std::string(kMainKey));
    {
      TRWReg columns(kMainKey);
      musicListView1_->LoadColumnLayout(columns);
    }
    {
      TRWReg reg(kMainKey);
      TFormPlacement p;
      if (ReadFormPlacement(reg, "MainForm", p)) {
        setGeometry(p.Left, p.Top, p.Width, p.Height);
        if (p.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
      }
      linkPath_ = reg.R2("LinkPath", "");
      // True on the very first run (no value stored) or while the stored value is still true.
      // Writing false right away means only this run sees it, for example as the wizard's
      // first-start flag in Install.
      firstTime_ = !reg.ValueExists("FirstTime") || reg.R2("FirstTime", false);
      reg.W("FirstTime", false);
    }

    std::error_code ec;
    // The manager is the database's writer while it runs; a second program
    // that wants to change it is refused (or waits) until the manager ends.
    fs::create_directories(fs::path(DataFile(kDatabaseFile)).parent_path(), ec);
    // A refused lock only shows a message. Start-up goes on and reads the database anyway.
    databaseLock_ = std::make_unique<TFileLock>(TFileLock::LockFileFor(DataFile(kDatabaseFile)), "Melvox");
    if (!databaseLock_->TryLock()) messages_.ShowMessage(DatabaseInUseText(DataFile(kDatabaseFile), *databaseLock_));
    // What an earlier run left half-written is repaired before the database is read.
    if (const std::string line = RecoverUnfinishedWrites(DataFile(kDatabaseFile)); !line.empty())
      messages_.ShowMessage(line);
    // A missing database file is a fresh start, not an error. After a partial load the user is
    // asked; declining closes the window and returns before loaded_ is set, so closeEvent saves no
    // data files over the ones on disk.
    if (fs::exists(DataFile(kDatabaseFile), ec)) {
      if (!musicDatabase1_->LoadFromFile(DataFile(kDatabaseFile), false) &&
          !messages_.WarnMessage(kPartialDatabaseWarning)) {
        close();
        return;
      }
    }
    if (fs::exists(DataFile(kBannListFile), ec)) musicDatabase1_->LoadBannList(DataFile(kBannListFile));
    // A playlist file that fails to load is reported but does not stop start-up.
    if (fs::exists(DataFile(kPlayListFile), ec)) {
      try {
        playList1_->SetPlayListFileName(DataFile(kPlayListFile));
      } catch (const std::exception& e) {
        messages_.ErrMessage(e.what());
      }
    }
    // From here on, closing writes the data files back.
    loaded_ = true;

    // Menus: the database's tree first (with the view menu and "Beenden"), then the others.
    TMenuExItem& dbMenu = musicDatabase1_->Menu();
    // The view menu is added to the database tree before that tree is bound to the menu bar and
    // its band.
    BuildViewMenu(dbMenu);
    dbMenu.AddSeparator();
    dbMenu.Add("Beenden").OnClick = [this](TMenuExItem&) { close(); };
    std::vector<TMenuExItem*> trees = {&dbMenu, &playList1_->Menu(), &playSound1_->Menu(), &id3TagEditor_->Menu()};
    // The comparable-songs display's menu "Song-Vergleich" joins the menu bar (it gets no band).
    if (TDockForm* form = DockFormByID(mmCompFiles))
      if (auto* comparable = qobject_cast<TComparableFilesDisplayer*>(form->widget())) trees.push_back(&comparable->Menu());
    bool first = true;
    for (TMenuExItem* tree : trees) {
      binder_.AssignToMenu(*tree, menuBar(), first);
      first = false;
    }
    const std::pair<TMenuExItem*, int> bands[] = {
        {&dbMenu, bdDatabase}, {&playList1_->Menu(), bdPlayList}, {&playSound1_->Menu(), bdPlayer},
        {&id3TagEditor_->Menu(), bdID3Tag}};
    for (const auto& [tree, id] : bands) {
      // A band shows unless the stored layout hides it.
      binder_.AssignToCoolBar(*tree, this, id)->setVisible(true);
      // bandOrder_ records the bands in creation order. ToolBands, the connections below and the
      // destructor all walk it.
      bandOrder_.push_back(id);
    }
    // The database's band is as wide as a window: the others start a second row
    // unless the stored layout says otherwise.
    TCoolBand second = binder_.BandLayout(bdPlayList);
    second.Break = true;
    binder_.SetBandLayout(second);
    // Read only after every band exists. A stored layout overrides the default break set just
    // above.
    LoadToolBarLayout("");
    for (int id : bandOrder_) {
      if (QToolBar* bar = binder_.Band(id)) {
        // Every later show, hide or float of a band saves the layout at once. The exception is
        // after denyWrite_ is set, whose loaded or removed settings must not be overwritten.
        connect(bar, &QToolBar::visibilityChanged, this, [this] { if (!denyWrite_) SaveToolBarLayout(""); });
        connect(bar, &QToolBar::topLevelChanged, this, [this] { if (!denyWrite_) SaveToolBarLayout(""); });
      }
    }

    if (optionsForm_ != nullptr) optionsForm_->ResetSettings();
    RegisterFileTypes();
    // Set before the command line is handled, so anything that waits for StartUpDone sees it. An
    // exception anywhere above leaves it false.
    startUpDone_ = true;
    HandleCommandLine();
  } catch (const std::exception& e) {
    // Any failure ends start-up at that point with an error message. The window stays open with
    // whatever was loaded.
    messages_.ErrMessage(e.what());
  }
}

// One checkable entry for each existing dock form, in kViewRows order, checked when the form is
// not hidden. A separator and the two desktop commands follow.
void TMelvoxMainWnd::BuildViewMenu(TMenuExItem& menu) {
  TMenuExItem& view = menu.Add("Ansicht", mmView);
  for (const TViewRow& row : kViewRows) {
    TDockForm* form = DockFormByID(row.id);
    if (form == nullptr) continue;
    TMenuExItem& item = view.Add(row.caption, row.id, 0, kViewFirstImage + (row.id - mmOptions));
    item.SetItemType(TMenuItemType::mtCheckable);
    item.SetChecked(!form->isHidden());
  }
  view.Add("-", 0);
  view.Add("Desktop laden...", mmLoadDesktop);
  view.Add("Desktop speichern...", mmSaveDesktop);
}

// Before start-up has built the view menu there is nothing to update, so forms shown or hidden in
// the constructor pass through harmlessly.
void TMelvoxMainWnd::SyncViewMenu() {
  TMenuExItem* view = musicDatabase1_->Menu().FindCommand(mmView);
  if (view == nullptr) return;
  for (TDockForm* form : dockForms_)
    if (TMenuExItem* item = view->FindCommand(form->ViewID())) item->SetChecked(!form->isHidden());
  binder_.Refresh();
}

// Adds every row of kFileTypeRows for the executable and commits them together. This runs at
// start-up and again before the wizard.
void TMelvoxMainWnd::RegisterFileTypes() {
  TFileTypes types(seams_.DataHome, seams_.Runner);
  types.SetProgram(seams_.Executable);
  for (const TFileTypeRow& row : kFileTypeRows) types.Add(row.ext, row.description);
  types.Commit();
}

// Only the first argument counts. An existing regular file is made absolute, so "songs/a.mp3"
// becomes a full path; anything else reaches ClassifyArgument exactly as given.
void TMelvoxMainWnd::HandleCommandLine() {
  if (args_.empty()) return;
  const std::string& arg = args_.front();
  std::error_code ec;
  const bool isFile = fs::is_regular_file(arg, ec);
  const std::string path = isFile ? fs::absolute(arg, ec).string() : arg;
  switch (ClassifyArgument(arg, isFile)) {
    case TArgAction::aaPlay:
      playSound1_->SetFileName(path);
      playSound1_->Play();
      break;
    case TArgAction::aaPlayList:
      playList1_->SetPlayListFileName(path);
      break;
    case TArgAction::aaDatabase:
      // A database named on the command line is loaded only after the user answers yes.
      if (messages_.MessageBox("Soll diese Datenbank nun geladen werden:\r\n" + path, "Übergebene Datenbank laden",
                               TMsgButtons::mbYesNo) == TModalResult::mrYes)
        musicDatabase1_->LoadFromFile(path, false);
      break;
    case TArgAction::aaDesktop:
      LoadDesktop(path, false);
      break;
    case TArgAction::aaUnknownFile:
      messages_.ShowMessage("Unbekannter Dateityp: " + path);
      break;
    case TArgAction::aaInstall:
      Install();
      break;
    case TArgAction::aaUninstall:
      Uninstall();
      break;
    case TArgAction::aaHelp:
    case TArgAction::aaNone:
      break;
  }
}

// ---- Tool bar

std::vector<TToolBand> TMelvoxMainWnd::ToolBands() const {
  // Each band in bandOrder_ is captured with its width clamped to 16 bits: a width of 70000 is
  // stored as 65535, and a negative one as 0.
  std::vector<TToolBand> bands;
  for (int id : bandOrder_) {
    const TCoolBand b = binder_.BandLayout(id);
    bands.push_back(TToolBand{static_cast<std::uint16_t>(b.ID), static_cast<std::uint16_t>(std::clamp(b.Width, 0, 0xFFFF)),
                              b.Break, b.Visible});
  }
  return bands;
}

void TMelvoxMainWnd::ApplyToolBands(const std::vector<TToolBand>& bands) {
  // bandOrder_ takes the given order even for IDs without a bar. Widths, breaks and visibility go
  // to the binder afterwards.
  std::vector<int> order;
  for (const TToolBand& b : bands) order.push_back(b.ID);
  // Re-adding the bars in the new order puts them there.
  for (int id : order) {
    if (QToolBar* bar = binder_.Band(id)) {
      // The hidden state is noted first and restored after the bar is added back, because removing
      // a bar from the window hides it.
      const bool hidden = bar->isHidden();
      removeToolBarBreak(bar);
      removeToolBar(bar);
      addToolBar(Qt::TopToolBarArea, bar);
      bar->setHidden(hidden);
    }
  }
  bandOrder_ = order;
  for (const TToolBand& b : bands) binder_.SetBandLayout(TCoolBand{b.ID, b.Width, b.Break, b.Visible});
}

void TMelvoxMainWnd::LoadToolBarLayout(const std::string& key) {
  // Starts from the current bands, hands them to the stored-layout reader, and applies whatever
  // comes back.
  std::vector<TToolBand> bands = ToolBands();
  ::LoadToolBarLayout(key, bands);
  ApplyToolBands(bands);
}

void TMelvoxMainWnd::SaveToolBarLayout(const std::string& key) { ::SaveToolBarLayout(key, ToolBands()); }

// ---- Progress

void TMelvoxMainWnd::MusicDatabase1StartProgress() {
  // The form is made at the first start and deleted at each end. Between an end and the next
  // start, Progress and Reset find prgForm_ null and do nothing.
  if (!prgForm_) prgForm_ = new TPrgForm(this, runtime_, *musicDatabase1_, kMainKey);
  // Whether the form stores its own settings follows denyWrite_, and is checked again at the end.
  prgForm_->SetWriteSettings(!denyWrite_);
  prgForm_->TimeGuesser1().Start();
  prgForm_->show();
}

void TMelvoxMainWnd::MusicDatabase1EndProgress() {
  if (!prgForm_) return;
  prgForm_->TimeGuesser1().Stop();
  prgForm_->SetWriteSettings(!denyWrite_);
  prgForm_->hide();
  delete prgForm_.data();
  // Dropping back to the plain title removes the percentage from the window title.
  SetApplicationTitle(kApplicationTitle);
}

void TMelvoxMainWnd::MusicDatabase1ResetProgress() {
  if (prgForm_) prgForm_->TimeGuesser1().Reset();
}

void TMelvoxMainWnd::MusicDatabase1Progress(int cur, int max, int curSub, int maxSub, TProgressType type,
                                            const std::string& descr) {
  if (!prgForm_) return;
  const int percent =
      prgForm_->ShowProgress(cur, max, curSub, maxSub, type, descr, musicDatabase1_->ProgressPosition() != -1);
  // A negative percent leaves the title alone. A value of 42 makes it the application title
  // followed by " - 42 %".
  if (percent >= 0) SetApplicationTitle(QString("%1 - %2 %").arg(kApplicationTitle).arg(percent));
}

void TMelvoxMainWnd::SetApplicationTitle(const QString& title) {
  appTitle_ = title;
  // The task bar shows the window title: while an action runs, it shows the progress.
  setWindowTitle(title == kApplicationTitle ? caption_ : title);
}

// A caption "MusicDatabase - Rock" becomes "Melvox - Rock"; only the first occurrence is replaced.
// The window title shows it only while no progress title is up.
void TMelvoxMainWnd::MusicDatabase1CaptionChanged() {
  QString caption = QString::fromStdString(musicDatabase1_->Caption());
  const int at = caption.indexOf("MusicDatabase");
  if (at >= 0) caption.replace(at, 13, "Melvox");
  caption_ = caption;
  if (appTitle_ == kApplicationTitle) setWindowTitle(caption_);
}

void TMelvoxMainWnd::MusicDatabase1MenuItemClicked(TMenuExItem&, std::int64_t userID, bool& cont) {
  // IDs 1000 to 1999 belong to the window: for these cont is false and the command is handled
  // here, for example 1500. Any other ID, such as 999 or 2000, returns with cont true.
  cont = !(userID >= 1000 && userID < 2000);
  if (cont) return;
  try {
    // A view entry toggles its form. The form's visibility callback then updates the check marks.
    if (userID >= mmOptions && userID <= mmSpectrum) {
      if (TDockForm* form = DockFormByID(static_cast<int>(userID))) {
        if (form->isVisible()) form->hide();
        else form->ShowDocked();
      }
    } else if (userID == mmLoadDesktop) {
      LoadDesktop("", true);
    } else if (userID == mmSaveDesktop) {
      SaveDesktop("");
    }
  } catch (const std::exception& e) {
    messages_.ErrMessage(e.what());
  }
}

// ---- Shut-down

bool TMelvoxMainWnd::RefuseWhileBusy() {
  // Returns false only when the database is idle. When it is busy, the result is true either way:
  // a yes cancels the running action, but this close or load still does not go ahead.
  if (!musicDatabase1_->Busy()) return false;
  if (messages_.MessageBox(kBusyQuestion, kApplicationTitle, TMsgButtons::mbYesNo, TMsgIcon::miQuestion) ==
      TModalResult::mrYes)
    musicDatabase1_->CancelOperation();
  return true;
}

TFormPlacement TMelvoxMainWnd::WindowPlacement() const {
  // normalGeometry keeps the restored size of a maximized window, so the stored size is the
  // unmaximized one.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  return TFormPlacement{g.x(), g.y(), std::max(g.width(), 1), std::max(g.height(), 1), isMaximized(), true};
}

void TMelvoxMainWnd::closeEvent(QCloseEvent* event) {
  // After TerminateApplication, saving has already been done or forbidden, so the close goes
  // through at once.
  if (terminated_) {
    event->accept();
    return;
  }
  // A busy database keeps the window open.
  if (RefuseWhileBusy()) {
    event->ignore();
    return;
  }
  try {
    // denyWrite_ protects settings that a desktop load or uninstall has just replaced or removed.
    // loaded_ keeps a failed or abandoned start from writing data files over the ones on disk.
    if (!denyWrite_) {
      musicDatabase1_->WriteOptionsToReg(std::string(kMainKey));
      TRWReg reg(kMainKey);
      reg.BeginUpdate();
      WriteFormPlacement(reg, "MainForm", WindowPlacement());
      reg.W("LinkPath", linkPath_);
      musicListView1_->SaveColumnLayout(reg);
      reg.EndUpdate();
      SaveAllDockForms(dockForms_, kMainKey);
    }
    if (loaded_) SaveDataFiles();
  } catch (const std::exception& e) {
    // Whatever could not be written is named; the program still ends.
    messages_.ErrMessage(e.what());
  }
  event->accept();
}

void TMelvoxMainWnd::SaveDataFiles() {
  std::error_code ec;
  fs::create_directories(seams_.DataDir, ec);
  // The database is written only when modified. Ban list and playlist go through ReplaceIfChanged,
  // so an unchanged file is left as it is.
  if (musicDatabase1_->Modified()) musicDatabase1_->SaveToFile(DataFile(kDatabaseFile), true);
  ReplaceIfChanged(DataFile(kBannListFile), [this](const std::string& f) { musicDatabase1_->SaveBannList(f); });
  ReplaceIfChanged(DataFile(kPlayListFile), [this](const std::string& f) { playList1_->SaveToFile(f); });
}

void TMelvoxMainWnd::TerminateApplication() {
  // Set before the seam runs, so a close that follows skips the saving in closeEvent.
  terminated_ = true;
  seams_.Terminate();
}

// ---- Desktops

void TMelvoxMainWnd::SaveDesktop(std::string fileName) {
  // Without a name the user picks one, starting in the data folder. "work" becomes "work.df",
  // while a name with any extension is kept as typed.
  if (fileName.empty()) {
    fileName = seams_.DataDir;
    if (!messages_.SaveFileDialog("Desktop speichern unter", kDesktopFilter, fileName)) return;
    if (fs::path(fileName).extension().empty()) fileName += ".df";
  }
  TRegBinary prgForm;
  // The progress window's stored placement is copied from the main key into the desktop, when one
  // exists.
  TRWReg(kMainKey).R("PrgForm", prgForm);
  {
    TRWReg desk(kDesktopFileKey);
    desk.BeginUpdate();
    WriteFormPlacement(desk, "MainForm", WindowPlacement());
    if (!prgForm.empty()) desk.W("PrgForm", prgForm);
    desk.EndUpdate();
  }
  // All layout goes to the temporary desktop key first; that key is then written out to the file.
  SaveAllDockForms(dockForms_, kDesktopFileKey);
  SaveToolBarLayout(kDesktopFileKey);
  try {
    SaveRegKeyEx(fileName, kDesktopTargetKey, kDesktopFileKey);
  } catch (...) {
    // The temporary key is removed whether the export succeeds or throws, and the error then goes
    // on to the caller.
    DeleteRegKey(kDesktopFileKey);
    throw;
  }
  DeleteRegKey(kDesktopFileKey);
}

// Loads the desktop's settings, then writes the current database options, link path and data files
// so the restarted program finds them. Finally it forbids further writes and restarts.
void TMelvoxMainWnd::LoadDesktop(std::string fileName, bool ask) {
  if (RefuseWhileBusy()) return;
  if (fileName.empty()) {
    fileName = seams_.DataDir;
    if (!messages_.OpenFileDialog("Desktopdatei öffnen", kDesktopFilter, fileName)) return;
  }
  // Only the menu command asks first. The command line and the wizard load without asking.
  if (ask && !messages_.WarnMessage(kRestartWarning)) return;
  try {
    LoadRegKey(fileName);
  } catch (const ERWRegException&) {
    LoadRegKey(fileName);
  }
  musicDatabase1_->WriteOptionsToReg(std::string(kMainKey));
  TRWReg(kMainKey).W("LinkPath", linkPath_);
  if (loaded_) SaveDataFiles();
  // From here on, band visibility changes and the progress form no longer write over the loaded
  // settings.
  denyWrite_ = true;
  // The new instance is started before this one ends.
  seams_.Restart(seams_.Executable);
  TerminateApplication();
}

// ---- Install and uninstall

void TMelvoxMainWnd::HideApplication() { showMinimized(); }

void TMelvoxMainWnd::ShowApplication() {
  showNormal();
  raise();
}

TWizardSeams TMelvoxMainWnd::WizardSeams() {
  TWizardSeams w;
  w.ProgramDir = seams_.ProgramDir;
  // A data home of "/home/u/.local/share" gives "/home/u/.local/share/applications/".
  w.UserGroupDir = WithSlash(seams_.DataHome) + "applications/";
  w.CommonGroupDir = seams_.CommonGroupDir;
  w.Executable = seams_.Executable;
  w.Trash = seams_.Trash;
  // The wizard reads and sets the link path through this window, so a later close stores what the
  // wizard chose.
  w.GetLinkPath = [this] { return linkPath_; };
  w.SetLinkPath = [this](const std::string& path) { linkPath_ = path; };
  w.LoadDesktop = [this](const std::string& file) { LoadDesktop(file, false); };
  return w;
}

// The window is hidden while the wizard runs and shown again afterwards, on success or failure. It
// stays hidden when the wizard's desktop load has terminated the program.
void TMelvoxMainWnd::Install() {
  HideApplication();
  try {
    RegisterFileTypes();
    TWizardForm wizard(*musicDatabase1_, *playSound1_, messages_, WizardSeams(), this);
    wizard.SetFirstStart(firstTime_);
    // An accepted wizard may have changed options, so the options form rereads them.
    if (seams_.RunWizard(wizard) == QDialog::Accepted && optionsForm_ != nullptr) optionsForm_->ResetSettings();
  } catch (...) {
    ShowApplication();
    throw;
  }
  if (!terminated_) ShowApplication();
}

void TMelvoxMainWnd::Uninstall() {
  HideApplication();
  const TModalResult answer = messages_.MessageBox("Soll die Datenbank ebenfalls entfernt werden?",
                                                   "Melvox deinstallieren", TMsgButtons::mbYesNoCancel,
                                                   TMsgIcon::miQuestion);
  // Cancel, or closing the box, ends the program without writing or removing anything.
  if (answer == TModalResult::mrCancel || answer == TModalResult::mrNone) {
    loaded_ = false;
    denyWrite_ = true;
    TerminateApplication();
    return;
  }
  std::error_code ec;
  // Yes sends each existing data file to the trash; No keeps them.
  if (answer == TModalResult::mrYes) {
    for (const std::string& name : DataFileNames())
      if (fs::exists(DataFile(name), ec)) seams_.Trash(DataFile(name));
  }
  // The settings go to the trash as a desktop file, so they can be restored by opening it.
  const std::string saved = GetTempDir() + "Melvox Einstellungen.df";
  // Only settings that exist are exported and trashed. The main and player keys are deleted either
  // way.
  if (fs::exists(SettingsFileForKey(kMainKey), ec)) {
    SaveRegKeyEx(saved, kDesktopTargetKey, kMainKey);
    seams_.Trash(saved);
  }
  DeleteRegKey(kMainKey);
  DeleteRegKey(kPlayerProgramKey);
  // Links are removed only when a path for them was recorded.
  if (!linkPath_.empty()) TWizardForm(*musicDatabase1_, *playSound1_, messages_, WizardSeams(), this).RemoveLinks(linkPath_);

  // The same extensions that start-up registered are removed again.
  TFileTypes types(seams_.DataHome, seams_.Runner);
  types.SetProgram(seams_.Executable);
  for (const TFileTypeRow& row : kFileTypeRows) types.Remove(row.ext);
  types.Commit();
  UninstallZubComponents("Sonodeck.exe", "");
  UninstallZubComponents("", "");

  // A per-user installation below the home goes with the program; a system one
  // is the package manager's.
  const std::string prefix = UserInstallPrefix(seams_.Executable, seams_.Home);
  // An empty prefix means the program is not installed below the home, so no program files are
  // removed.
  if (!prefix.empty()) {
    for (const std::string& file : InstalledFiles(prefix)) fs::remove_all(file, ec);
  }
  // Nothing is written on the way out and the data files are not saved, so trashed files are not
  // written back.
  denyWrite_ = true;
  loaded_ = false;
  TerminateApplication();
}
