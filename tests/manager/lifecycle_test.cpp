// The manager's life cycle on the offscreen platform, with scripted answers:
// start-up with and without data files, shut-down, the command line, desktops,
// install and uninstall.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

#include "manager/mainwnd.h"
#include "platform/qt/qtruntime.h"
#include "platform/testruntime.h"
#include "support/testfiles.h"
#include "toolsapi/formplacement.h"
#include "toolsapi/rwreg.h"
#include "support/scopedenv.h"
#include "testing/scriptedmessages.h"
#include "core/database/musicdatabase.h"
#include "visual/comparablefiles.h"
#include "support/wavfiles.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Returns the file's inode, or 0 when stat fails; tests compare it before and after a session,
// together with the content, to show that a data file was left alone.
ino_t Inode(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets a fresh temp folder; the environment variables send config, data, temp and home
// into it, and the seams record tool runs, restarts, terminations and wizard runs instead of
// carrying them out.
struct TManagerFixture : ::testing::Test {
  TempDir dir;
  // Members are built in declaration order, so dir exists before these paths are formed, and the
  // variables are set before the runtime and any window read them.
  TScopedEnv config{"XDG_CONFIG_HOME", dir.Path().string() + "/config"};
  TScopedEnv data{"XDG_DATA_HOME", dir.Path().string() + "/share"};
  TScopedEnv temp{"TMPDIR", dir.Path().string() + "/tmp"};
  TScopedEnv home{"HOME", dir.Path().string()};
  TQtRuntime runtime;
  TScriptedMessages messages;
  std::vector<std::vector<std::string>> toolRuns;
  std::vector<std::string> restarts;
  int terminates = 0;
  int wizardRuns = 0;

  // Creates the folder TMPDIR points at, which the temp folder does not hold on its own.
  void SetUp() override { fs::create_directories(dir.Path() / "tmp"); }

  std::string DataDir() const { return dir.Path().string() + "/share/Melvox/"; }
  std::string DataHome() const { return dir.Path().string() + "/share/"; }
  std::string Exe() const { return dir.Path().string() + "/opt/melvox/bin/melvox"; }

  // Builds the main window with its seams pointing into the test folder; the Runner always reports
  // 0 and RunWizard always returns Rejected. With start false, start-up is left undone so a test
  // can look at the window before it.
  std::unique_ptr<TMelvoxMainWnd> Make(std::vector<std::string> args = {}, bool start = true) {
    TManagerSeams s;
    s.DataDir = DataDir();
    s.DataHome = DataHome();
    s.Home = dir.Path().string();
    s.Executable = Exe();
    s.Runner = [this](const std::vector<std::string>& argv) {
      toolRuns.push_back(argv);
      return 0;
    };
    s.Restart = [this](const std::string& exe) { restarts.push_back(exe); };
    s.Terminate = [this] { ++terminates; };
    s.CommonGroupDir = dir.Path().string() + "/common/applications/";
    s.RunWizard = [this](QDialog&) {
      ++wizardRuns;
      return static_cast<int>(QDialog::Rejected);
    };
    auto w = std::make_unique<TMelvoxMainWnd>(runtime, messages, s, std::move(args));
    w->show();
    // Calls the start-up handler directly, so start-up has finished when Make returns.
    if (start) w->Timer1Timer();
    return w;
  }

  // Generated songs in a folder of their own.
  std::vector<std::string> Songs(const std::string& folder, int count) {
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      // i % 7 spreads the songs over seven artists; song 8, for example, is by Artist 1.
      files.push_back(folder + "/Artist " + std::to_string(i % 7) + " - Song " + std::to_string(i) + ".wav");
      testsupport::WriteToneWav(files.back(), 8000, 1, 0.05);
    }
    return files;
  }

  // Opens the main settings key afresh on every call, so each check reads what is stored now.
  TRWReg Settings() const { return TRWReg(kMainKey); }
};

TEST_F(TManagerFixture, FirstStartWritesFirstTimeLoadsNothingAndSavesOnlyWhatChanged) {
  {
    // Before start-up the components hold their start values; the settings read then may change them.
    auto w = Make({}, false);
    // Entries 12 and 0 of the move folders are checked before any settings are read.
    EXPECT_EQ(w->MusicDatabase1().MP3MoveSubDirs()[12], "Stimmungs-Lieder");
    EXPECT_EQ(w->MusicDatabase1().MP3MoveSubDirs()[0], "Unsorted");
    EXPECT_FALSE(w->StartedUp());
    w->close();
  }
  EXPECT_FALSE(fs::exists(DataDir() + kPlayListFile));  // closed before loading: no data file
  {
    auto w = Make();
    EXPECT_TRUE(w->FirstTime());
    EXPECT_TRUE(w->Loaded());
    EXPECT_TRUE(w->StartUpDone());
    // Reading with a default of true yet getting false shows that the first start stored the flag.
    EXPECT_FALSE(Settings().R2("FirstTime", true));
    EXPECT_EQ(w->MusicDatabase1().Count(), 0);
    EXPECT_EQ(w->PlayList1().Count(), 0);
    // The design-time values.
    EXPECT_EQ(w->MusicDatabase1().SortType(), TSortType::stArtist);
    EXPECT_EQ(w->MusicDatabase1().MP3NamePattern(), "%ARTIST% - %TITLE%");
    EXPECT_EQ(w->PlayList1().ScanTime(), 10000);
    EXPECT_EQ(w->PlaySound1().TimerInterval(), 250u);
    // Menu bar in tree order; the first menu ends with "Beenden" behind a separator.
    const auto actions = w->menuBar()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text().remove('&'), "Musik-Datenbank");
    EXPECT_EQ(actions[1]->text().remove('&'), "PlayList");
    EXPECT_EQ(actions[2]->text().remove('&'), "Player");
    EXPECT_EQ(actions[3]->text().remove('&'), "ID3-Tag");
    EXPECT_EQ(actions[4]->text().remove('&'), "Song-Vergleich");
    TMenuExItem& db = w->MusicDatabase1().Menu();
    EXPECT_EQ(db.Items(db.Count() - 1).Caption(), "Beenden");
    EXPECT_TRUE(db.Items(db.Count() - 2).IsSeparator());
    TMenuExItem* view = db.FindCommand(mmView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Items(view->Count() - 2).Caption(), "Desktop laden...");
    EXPECT_EQ(view->Items(view->Count() - 1).Command(), mmSaveDesktop);
    // Four toolbar bands exist after start-up.
    EXPECT_EQ(w->ToolBands().size(), 4u);
    // File types registered with the tools run once each.
    EXPECT_TRUE(fs::exists(DataHome() + "mime/packages/melvox.xml"));
    EXPECT_EQ(toolRuns.size(), 2u);
    EXPECT_TRUE(w->close());
  }
  EXPECT_FALSE(fs::exists(DataDir() + kDatabaseFile));  // unmodified: not written
  // The ban list and playlist are written on this first close even though both are empty.
  ASSERT_TRUE(fs::exists(DataDir() + kBannListFile));
  ASSERT_TRUE(fs::exists(DataDir() + kPlayListFile));
  TFormPlacement p;
  EXPECT_TRUE(ReadFormPlacement(Settings(), "MainForm", p));

  // The second start: not the first time, and an unchanged session writes no data file.
  const ino_t ban = Inode(DataDir() + kBannListFile), list = Inode(DataDir() + kPlayListFile);
  toolRuns.clear();
  {
    auto w = Make();
    EXPECT_FALSE(w->FirstTime());
    EXPECT_TRUE(toolRuns.empty());  // file types already in place
    EXPECT_TRUE(w->close());
  }
  EXPECT_EQ(Inode(DataDir() + kBannListFile), ban);
  EXPECT_EQ(Inode(DataDir() + kPlayListFile), list);
  EXPECT_FALSE(fs::exists(DataDir() + kDatabaseFile));
  // No leftover .pending file remains in the data folder after closing.
  EXPECT_FALSE(fs::exists(DataDir() + ".pending"));
}

// Data files built outside the window are all loaded at start-up, and a change to the database is
// written back on close.
TEST_F(TManagerFixture, StartLoadsAllThreeDataFilesAndSavesAModifiedDatabase) {
  const auto songs = Songs(dir.Path().string() + "/music", 5);
  {
    TTestRuntime rt;
    TScriptedMessages m;
    // A separate runtime and message sink build the files, so the window under test starts from
    // files it did not write.
    TMusicDatabase db(nullptr, rt, m);
    for (const auto& s : songs) db.AddMP3(s);
    fs::create_directories(DataDir());
    ASSERT_TRUE(db.SaveToFile(DataDir() + kDatabaseFile));
    TPlayList list(nullptr, m);
    list.AddFile(songs[0]);
    list.AddFile(songs[1]);
    list.SaveToFile(DataDir() + kPlayListFile);
  }
  // Two lines, so the ban list loads with two entries.
  testsupport::WriteText(DataDir() + kBannListFile, "Schlager\nVolksmusik\n");
  auto w = Make();
  EXPECT_EQ(w->MusicDatabase1().Count(), 5);
  EXPECT_EQ(w->MusicDatabase1().BannList().Count(), 2);
  EXPECT_EQ(w->PlayList1().Count(), 2);
  EXPECT_EQ(w->windowTitle().toStdString().rfind("Melvox", 0), 0u);

  const auto before = testsupport::ReadAll(DataDir() + kDatabaseFile);
  // Removing one song marks the database modified, so closing writes it: 5 saved songs become 4 on
  // reload.
  w->MusicDatabase1().RemoveSong(0);
  EXPECT_TRUE(w->close());
  EXPECT_NE(testsupport::ReadAll(DataDir() + kDatabaseFile), before);
  TTestRuntime rt;
  TScriptedMessages m;
  TMusicDatabase again(nullptr, rt, m);
  EXPECT_TRUE(again.LoadFromFile(DataDir() + kDatabaseFile));
  EXPECT_EQ(again.Count(), 4);
}

// The window paints before the data files load: start-up waits for the first
// paint, then loads with the window already on screen, and the song list shows
// the songs once they are in.
TEST_F(TManagerFixture, StartUpRunsAfterTheFirstPaintAndTheListShowsTheLoadedSongs) {
  const auto songs = Songs(dir.Path().string() + "/music", 120);
  {
    TTestRuntime rt;
    TScriptedMessages m;
    TMusicDatabase db(nullptr, rt, m);
    for (const auto& s : songs) db.AddMP3(s);
    fs::create_directories(DataDir());
    ASSERT_TRUE(db.SaveToFile(DataDir() + kDatabaseFile));
  }
  // An application-wide filter that notes any paint of a widget inside the main window while
  // StartedUp is still false.
  struct TPaintWatch : QObject {
    QWidget* window = nullptr;
    bool paintedBeforeStart = false;
    TMelvoxMainWnd* main = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == window &&
          !main->StartedUp())
        paintedBeforeStart = true;
      // Returns false so every event still reaches its widget.
      return false;
    }
  } watch;
  // Not started by Make, so start-up must come from the window itself once it is shown and
  // painted.
  auto w = Make({}, false);
  watch.window = w.get();
  watch.main = w.get();
  qApp->installEventFilter(&watch);
  EXPECT_FALSE(w->StartedUp());
  // Waits up to 20 s while events are processed, which lets the first paint and the deferred
  // start-up happen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->StartUpDone(); }, 20000));
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(watch.paintedBeforeStart);
  EXPECT_TRUE(w->Loaded());
  EXPECT_EQ(w->MusicDatabase1().Count(), 120);
  // The list view's model holds one row per loaded song.
  EXPECT_EQ(w->MusicListView1()->Model().rowCount(), 120);
  EXPECT_FALSE(w->menuBar()->actions().isEmpty());
  const auto before = testsupport::ReadAll(DataDir() + kDatabaseFile);
  const ino_t inode = Inode(DataDir() + kDatabaseFile);
  EXPECT_TRUE(w->close());
  EXPECT_EQ(Inode(DataDir() + kDatabaseFile), inode);  // unmodified: not written
  EXPECT_EQ(testsupport::ReadAll(DataDir() + kDatabaseFile), before);
}

TEST_F(TManagerFixture, DeclinedPartialDatabaseClosesWithoutOverwritingIt) {
  const auto songs = Songs(dir.Path().string() + "/music", 40);
  {
    TTestRuntime rt;
    TScriptedMessages m;
    TMusicDatabase db(nullptr, rt, m);
    // Saved without compression, then cut to two thirds below, which start-up answers with a
    // warning about an incomplete import.
    db.SetCompression(TCompressionLevel::clNone);
    for (const auto& s : songs) db.AddMP3(s);
    fs::create_directories(DataDir());
    ASSERT_TRUE(db.SaveToFile(DataDir() + kDatabaseFile));
  }
  auto bytes = testsupport::ReadAll(DataDir() + kDatabaseFile);
  // Keeps two thirds of the bytes, e.g. 3000 of 4500.
  bytes.resize(bytes.size() * 2 / 3);
  testsupport::WriteAll(DataDir() + kDatabaseFile, bytes);

  // Declining the warning makes the window close at once without loading.
  messages.AnswerWarn(false);
  auto w = Make();
  EXPECT_FALSE(w->Loaded());
  EXPECT_FALSE(w->isVisible());  // closed at once
  ASSERT_FALSE(messages.Texts(TMessageCallKind::mcWarn).empty());
  EXPECT_NE(messages.Texts(TMessageCallKind::mcWarn)[0].find("nicht komplett importiert"), std::string::npos);
  // Even when marked modified, the declined database is not saved: the file keeps its cut bytes
  // and no playlist is written.
  w->MusicDatabase1().SetModified(true);
  w->close();
  EXPECT_EQ(testsupport::ReadAll(DataDir() + kDatabaseFile), bytes);
  EXPECT_FALSE(fs::exists(DataDir() + kPlayListFile));
}

// Closing while a folder is being added asks whether to stop; either answer keeps the window open
// until the action ends.
TEST_F(TManagerFixture, CloseDuringAddFolderAsksAndKeepsTheWindowOpen) {
  const std::string folder = dir.Path().string() + "/music";
  Songs(folder, 60);
  // One pass declines stopping and one accepts it; each pass builds a new window.
  for (TModalResult answer : {TModalResult::mrNo, TModalResult::mrYes}) {
    auto w = Make();
    TMusicDatabase& db = w->MusicDatabase1();
    // Clears what start-up loaded, so the count afterwards holds only what AddFolder adds.
    db.Clear();
    bool asked = false, closed = true, sawProgress = false;
    QString title;
    // Notes the window title while the progress form exists, and tries to close the window once
    // the first time 10 songs are done.
    db.OnProgress.Add([&](TComponent*, int cur, int max, int, int, TProgressType, const std::string&) {
      if (w->PrgForm() != nullptr && max > 0) {
        sawProgress = true;
        title = w->windowTitle();
      }
      if (!asked && cur >= 10) {
        asked = true;
        closed = w->close();
      }
    });
    // The answers are used in order: first the close question, then the report shown after the
    // action.
    messages.AnswerBox(answer);  // the close question
    messages.AnswerExt(0);       // the report's OK
    db.AddFolder(folder, true);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(title.startsWith("Melvox - ")) << title.toStdString();
    EXPECT_EQ(w->PrgForm(), nullptr);  // gone with the action
    EXPECT_EQ(w->windowTitle().contains('%'), false);
    // No lets the add run through all 60 songs; Yes stops it early, so fewer are added.
    if (answer == TModalResult::mrNo) EXPECT_EQ(db.Count(), 60);
    else EXPECT_LT(db.Count(), 60);
    EXPECT_TRUE(w->close());  // now the close goes through
  }
}

// Each command-line argument is handled by its extension in a fresh window; unknown types are
// reported and missing files pass silently.
TEST_F(TManagerFixture, CommandLineArgumentsByExtension) {
  const auto songs = Songs(dir.Path().string() + "/music", 2);
  // The extension is in capitals and is still recognised as a playlist.
  const std::string list = dir.File("Party.M3U");
  testsupport::WriteText(list, songs[0] + "\n" + songs[1] + "\n");
  {
    auto w = Make({list});
    // A playlist argument loads the file as the playlist and keeps its name.
    EXPECT_EQ(w->PlayList1().PlayListFileName(), list);
    EXPECT_EQ(w->PlayList1().Count(), 2);
    w->close();
  }
  const std::string other = dir.File("notes.xyz");
  testsupport::WriteText(other, "x");
  {
    auto w = Make({other});
    ASSERT_FALSE(messages.Texts(TMessageCallKind::mcShow).empty());
    EXPECT_EQ(messages.Texts(TMessageCallKind::mcShow).back(), "Unbekannter Dateityp: " + other);
    EXPECT_TRUE(w->isVisible());  // the program keeps running
    w->close();
  }
  {
    // Counts the message calls first, so the missing file can be shown to add none.
    const std::size_t calls = messages.Calls().size();
    auto w = Make({dir.File("missing.mp3")});  // no such file: ignored
    EXPECT_EQ(messages.Calls().size(), calls);
    w->close();
  }
  // A database: asked first; Yes loads it.
  const std::string dbFile = dir.File("Andere.MXDB");
  {
    TTestRuntime rt;
    TScriptedMessages m;
    TMusicDatabase db(nullptr, rt, m);
    db.AddMP3(songs[0]);
    ASSERT_TRUE(db.SaveToFile(dbFile));
  }
  // Yes to the question whether to load the database passed on the command line.
  messages.AnswerBox(TModalResult::mrYes);
  {
    auto w = Make({dbFile});
    EXPECT_EQ(w->MusicDatabase1().Count(), 1);
    EXPECT_EQ(messages.Calls().back().caption, "Übergebene Datenbank laden");
    w->close();
  }
  messages.AnswerBox(TModalResult::mrNo);
  {
    auto w = Make({dbFile});
    EXPECT_EQ(w->MusicDatabase1().Count(), 0);
    w->close();
  }
  // A music file goes to the player.
  messages.AnswerBox(TModalResult::mrOk);
  {
    auto w = Make({songs[1]});
    EXPECT_EQ(w->PlaySound1().FileName(), songs[1]);
    // Stops the playback started by the argument before the window closes.
    w->PlaySound1().Stop();
    w->close();
  }
}

TEST_F(TManagerFixture, InstallInCapitalsRegistersTheFileTypesAndRunsTheWizard) {
  // The switch still matches in capitals: install registers every file type and runs the wizard
  // once through the seam.
  auto w = Make({"-INSTALL"});
  EXPECT_EQ(wizardRuns, 1);
  TFileTypes types(DataHome());
  for (const TFileTypeRow& row : kFileTypeRows) EXPECT_TRUE(types.IsRegistered(row.ext)) << row.ext;
  // The .df type is registered with its desktop description.
  EXPECT_EQ(types.Registered().at(".df"), "Melvox Desktop");
  w->close();
}

TEST_F(TManagerFixture, ToolBarLayoutLoadedTwiceKeepsTheStoredOrder) {
  auto w = Make();
  std::vector<TToolBand> bands = w->ToolBands();
  ASSERT_EQ(bands.size(), 4u);
  // New order 2, 0, 1, 3; the band now second starts a new line and is hidden, the third is
  // widened to 333.
  std::vector<TToolBand> wanted = {bands[2], bands[0], bands[1], bands[3]};
  wanted[1].Break = true;
  wanted[1].Visible = false;
  wanted[2].Width = 333;
  SaveToolBarLayout("", wanted);
  // Loading twice must give the same result, so a stored layout applied to bands already in that
  // order leaves them as they are.
  w->LoadToolBarLayout("");
  const auto once = w->ToolBands();
  w->LoadToolBarLayout("");
  const auto twice = w->ToolBands();
  ASSERT_EQ(once.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(once[i].ID, wanted[i].ID);
    EXPECT_EQ(twice[i].ID, once[i].ID);
    EXPECT_EQ(twice[i].Visible, wanted[i].Visible);
  }
  EXPECT_TRUE(once[1].Break);
  // At least 333, since the band may end up wider than the stored width.
  EXPECT_GE(once[2].Width, 333);
  w->close();
}

TEST_F(TManagerFixture, DockFormsFollowTheViewMenuAndKeepTheirPlacement) {
  {
    auto w = Make();
    TMenuExItem* view = w->MusicDatabase1().Menu().FindCommand(mmView);
    ASSERT_NE(view, nullptr);
    // Entries only for forms that exist, checked while visible.
    std::vector<std::string> captions;
    for (int i = 0; i < view->Count(); ++i) captions.push_back(view->Items(i).Caption());
    // One entry per dock form, then the separator and the two desktop entries last.
    EXPECT_EQ(captions, (std::vector<std::string>{"Optionen", "Übersicht", "Playlist", "Eigenschaften", "ID3-Tag", "Player",
                                                  "Vergleichbare Einträge", "Spectrum Analyzer", "-",
                                                  "Desktop laden...", "Desktop speichern..."}));
    TMenuExItem* optionsEntry = view->FindCommand(mmOptions);
    ASSERT_NE(optionsEntry, nullptr);
    // The check mark mirrors visibility both before and after a click, whatever the start state.
    EXPECT_EQ(optionsEntry->Checked(), !w->DockFormByID(mmOptions)->isHidden());
    optionsEntry->Click();
    EXPECT_EQ(optionsEntry->Checked(), !w->DockFormByID(mmOptions)->isHidden());
    TMenuExItem* playlistEntry = view->FindCommand(mmPlayList);
    EXPECT_EQ(playlistEntry->ItemType(), TMenuItemType::mtCheckable);
    EXPECT_EQ(playlistEntry->ImageIndex(), 105);
    EXPECT_TRUE(playlistEntry->Checked());
    playlistEntry->Click();  // through the database's menu event to the window
    EXPECT_TRUE(w->DockFormByID(mmPlayList)->isHidden());
    EXPECT_FALSE(playlistEntry->Checked());
    playlistEntry->Click();
    EXPECT_FALSE(w->DockFormByID(mmPlayList)->isHidden());
    EXPECT_TRUE(playlistEntry->Checked());

    // Docks the player at the top, floats the overview with a set geometry and hides the playlist;
    // closing stores these and the next window restores them.
    TDockForm* player = w->DockFormByID(mmPlayer);
    w->addDockWidget(Qt::TopDockWidgetArea, player);
    TDockForm* overview = w->DockFormByID(mmOverview);
    overview->setFloating(true);
    overview->setGeometry(200, 150, 320, 240);
    w->DockFormByID(mmPlayList)->hide();
    EXPECT_TRUE(w->close());
  }
  auto w = Make();
  EXPECT_EQ(w->dockWidgetArea(w->DockFormByID(mmPlayer)), Qt::TopDockWidgetArea);
  EXPECT_TRUE(w->DockFormByID(mmOverview)->isFloating());
  // Only the size is compared, since the window system may place the floating form elsewhere.
  EXPECT_EQ(w->DockFormByID(mmOverview)->geometry().size(), QSize(320, 240));
  EXPECT_TRUE(w->DockFormByID(mmPlayList)->isHidden());
  EXPECT_FALSE(w->MusicDatabase1().Menu().FindCommand(mmPlayList)->Checked());
  w->close();
}

// The comparable-songs display's menu sits in the menu bar (without a band):
// its entries set the dock view's properties, and the view, opened by its
// view-menu entry, follows the song marked in the song list.
TEST_F(TManagerFixture, SongComparisonMenuInTheMenuBarDrivesTheDockView) {
  auto w = Make();
  TDockForm* form = w->DockFormByID(mmCompFiles);
  ASSERT_NE(form, nullptr);
  // The dock form's widget is the comparable-files view itself.
  auto* view = qobject_cast<TComparableFilesDisplayer*>(form->widget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->SimilarSounding(), 33);
  // The comparison menu adds no toolbar band, so there are still four.
  EXPECT_EQ(w->ToolBands().size(), 4u);
  const auto actions = w->menuBar()->actions();
  ASSERT_EQ(actions.size(), 5);
  QMenu* menu = actions[4]->menu();
  ASSERT_NE(menu, nullptr);
  const auto entry = [](QMenu* m, const QString& caption) -> QAction* {
    for (QAction* a : m->actions())
      if (a->text().remove('&') == caption) return a;
    return nullptr;
  };
  // The entries are built when the menu is about to show, so the signal is emitted before they are
  // looked up.
  emit menu->aboutToShow();
  QAction* displayType = entry(menu, "Anzeige-Typ");
  ASSERT_NE(displayType, nullptr);
  ASSERT_NE(displayType->menu(), nullptr);
  QAction* sameArtist = entry(displayType->menu(), "Alle mit gleichem Interpreten anzeigen");
  ASSERT_NE(sameArtist, nullptr);
  sameArtist->trigger();
  EXPECT_EQ(view->DisplayType(), TCFDDisplayType::dtSameArtist);
  EXPECT_EQ(view->headerItem()->text(0).toStdString(), "Gleicher Interpret");
  EXPECT_TRUE(sameArtist->isChecked());
  QAction* ignore = entry(menu, "Songs mit unbekanntem Genre ignorieren");
  ASSERT_NE(ignore, nullptr);
  ignore->trigger();
  EXPECT_TRUE(view->IgnoreAllWithUnknownGenre());
  ignore->trigger();
  EXPECT_FALSE(view->IgnoreAllWithUnknownGenre());

  TMusicDatabase& db = w->MusicDatabase1();
  // Renaming and moving are off, so the added songs keep their paths.
  db.SetRenameAndMoveMP3s(false);
  const auto add = [&](const std::string& file, const std::string& artist, const std::string& title) {
    TID3Tag tag;
    tag.FileName = file;
    tag.Artist = artist;
    tag.Title = title;
    return db.AddSong(file, tag, false, true);
  };
  // Two songs by Band with like titles and one by another artist with the same title; in
  // same-artist mode only the two by Band may appear.
  add("/m/1.mp3", "Band", "Morgenrot");
  add("/m/2.mp3", "Band", "Morgenrot (live)");
  add("/m/3.mp3", "Andere", "Morgenrot");
  QTest::qWait(0);
  TMenuExItem* viewEntry = db.Menu().FindCommand(mmCompFiles);
  ASSERT_NE(viewEntry, nullptr);
  // Whether the view starts visible depends on stored state, so it is opened only if hidden.
  if (form->isHidden()) viewEntry->Click();
  ASSERT_FALSE(form->isHidden());
  EXPECT_TRUE(viewEntry->Checked());
  const int chosen = db.IndexOfFile("/m/1.mp3");
  w->MusicListView1()->SetSelected(chosen, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->topLevelItemCount() > 0; }, 5000));
  ASSERT_EQ(view->topLevelItemCount(), 2) << "the same artist only";
  // The chosen song itself comes first at 100%.
  EXPECT_EQ(view->topLevelItem(0)->text(0).toStdString(), "100%: Band - Morgenrot");
  EXPECT_EQ(view->SongIndex(0), chosen);
  viewEntry->Click();
  EXPECT_TRUE(form->isHidden());
  w->close();
}

TEST(ToolBarLayout, StoredPositionsWinAndUnknownBandsStay) {
  TempDir dir;
  TScopedEnv config("XDG_CONFIG_HOME", dir.Path().string());
  // Stored: 3 at 0, 1 at 1, an unknown band 9 at 2.
  SaveToolBarLayout("", {{3, 100, false, true}, {1, 50, true, false}, {9, 10, false, true}});
  std::vector<TToolBand> bands = {{1, 10, false, true}, {2, 20, false, true}, {3, 30, false, true}};
  LoadToolBarLayout("", bands);
  const std::vector<TToolBand> once = bands;
  // Stored bands 3 and 1 take the first places with their stored width, break and visibility; band
  // 2 has no stored entry and keeps its own values after them, while stored band 9 matches no band
  // and is left out.
  EXPECT_EQ(once, (std::vector<TToolBand>{{3, 100, false, true}, {1, 50, true, false}, {2, 20, false, true}}));
  LoadToolBarLayout("", bands);
  EXPECT_EQ(bands, once);
  TRWReg reg("Melvox3");
  // Overwrites slot 0, which held band 3's entry; the bands still equal once because they already
  // stand in that order.
  reg.W(ToolBarValueName(0), TRegBinary{1, 2, 3});  // a damaged value is passed over
  LoadToolBarLayout("", bands);
  EXPECT_EQ(bands, once);
  // Value names pad the slot number to two digits.
  EXPECT_EQ(ToolBarValueName(7), "ToolBar07");
}

TEST_F(TManagerFixture, DesktopSavedAndLoadedFromTheCommandLineRestarts) {
  const std::string df = dir.File("Alles sichtbar.df");
  int savedWidth = 0;
  {
    auto w = Make();
    w->setGeometry(40, 50, 1400, 900);
    savedWidth = w->geometry().width();
    // Saving to a given path writes that file only, not the settings file of the desktop key.
    w->SaveDesktop(df);
    EXPECT_FALSE(fs::exists(SettingsFileForKey(kDesktopFileKey)));
    w->close();
  }
  ASSERT_TRUE(fs::exists(df));
  // Deleting the stored placement lets the check below prove that it came back through the import.
  TRWReg(kMainKey).DeleteValue("MainForm");
  // On the command line: no question, imported, data files saved, restarted.
  const std::size_t warnings = messages.Texts(TMessageCallKind::mcWarn).size();
  // A .df argument imports without a warning, then asks the seams to restart the same executable
  // and to terminate this process.
  auto w = Make({df});
  EXPECT_EQ(messages.Texts(TMessageCallKind::mcWarn).size(), warnings);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0], Exe());
  EXPECT_EQ(terminates, 1);
  // After the import the window no longer writes its own settings, so closing keeps the imported
  // ones.
  EXPECT_TRUE(w->DenyWriteZubRegValues());
  TFormPlacement p;
  ASSERT_TRUE(ReadFormPlacement(Settings(), "MainForm", p));
  EXPECT_EQ(p.Width, savedWidth);
  EXPECT_TRUE(fs::exists(DataDir() + kPlayListFile));
  // The window closes without writing over the imported values.
  w->setGeometry(10, 10, 300, 200);
  EXPECT_TRUE(w->close());
  ASSERT_NE(w->geometry().width(), savedWidth);
  ASSERT_TRUE(ReadFormPlacement(Settings(), "MainForm", p));
  EXPECT_EQ(p.Width, savedWidth);

  // From the menu the restart is asked for; declining changes nothing.
  messages.AnswerWarn(false);
  auto again = Make();
  again->LoadDesktop(df, true);
  EXPECT_EQ(restarts.size(), 1u);
  again->close();
}

TEST_F(TManagerFixture, UninstallAnsweredNoKeepsTheDataFiles) {
  const auto songs = Songs(dir.Path().string() + "/music", 1);
  {
    auto w = Make();
    ASSERT_GE(w->MusicDatabase1().AddMP3(songs[0]), 0);
    EXPECT_TRUE(w->MusicDatabase1().Modified());
    w->close();
  }
  ASSERT_TRUE(fs::exists(DataDir() + kDatabaseFile));
  // An extra settings key, written so uninstall can be seen removing it too.
  TRWReg(kPlayerProgramKey).W("Visible", true);
  messages.AnswerBox(TModalResult::mrNo);
  // Slash form in mixed case; No answers whether the data files go as well.
  auto w = Make({"/Uninstall"});
  EXPECT_EQ(terminates, 1);
  // Uninstall runs instead of loading and ends the process through Terminate.
  EXPECT_FALSE(w->Loaded());
  for (const char* f : {kDatabaseFile, kBannListFile, kPlayListFile}) EXPECT_TRUE(fs::exists(DataDir() + f)) << f;
  EXPECT_FALSE(fs::exists(SettingsFileForKey(kMainKey)));
  EXPECT_FALSE(fs::exists(SettingsFileForKey(kPlayerProgramKey)));
  EXPECT_FALSE(fs::exists(DataHome() + "mime/packages/melvox.xml"));
  EXPECT_FALSE(fs::exists(DataHome() + "applications/melvox.desktop"));
  // The settings wait in the trash, restorable as a desktop file.
  EXPECT_TRUE(fs::exists(DataHome() + "Trash/files/Melvox Einstellungen.df"));
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(fs::exists(SettingsFileForKey(kMainKey)));  // nothing written back

  // Yes: the data files go to the trash too; Cancel changes nothing.
  messages.AnswerBox(TModalResult::mrYes);
  auto yes = Make({"-uninstall"});
  EXPECT_FALSE(fs::exists(DataDir() + kDatabaseFile));
  EXPECT_TRUE(fs::exists(DataHome() + "Trash/files/" + kDatabaseFile));
  yes->close();
}

TEST_F(TManagerFixture, UninstallOfAUserInstallationRemovesItsFiles) {
  const std::string prefix = dir.Path().string() + "/opt/melvox";
  // Program files under a user prefix that matches the executable seam's path, plus one foreign
  // file that must survive.
  for (const char* f : {"bin/melvox", "bin/melvox-cli", "lib/melvox/oxmpeg.OXP", "share/melvox/MusicManagment.cf"}) {
    fs::create_directories(fs::path(prefix + "/" + f).parent_path());
    testsupport::WriteText(prefix + "/" + f, "x");
  }
  testsupport::WriteText(prefix + "/bin/other-tool", "x");
  // Cancel stops the uninstall before anything is removed, the settings included.
  messages.AnswerBox(TModalResult::mrCancel);
  auto cancelled = Make({"-uninstall"});
  EXPECT_TRUE(fs::exists(prefix + "/bin/melvox"));
  EXPECT_TRUE(fs::exists(SettingsFileForKey(kMainKey)));
  cancelled->close();
  messages.AnswerBox(TModalResult::mrNo);
  auto w = Make({"-uninstall"});
  EXPECT_FALSE(fs::exists(prefix + "/bin/melvox"));
  EXPECT_FALSE(fs::exists(prefix + "/lib/melvox"));
  EXPECT_FALSE(fs::exists(prefix + "/share/melvox"));
  EXPECT_TRUE(fs::exists(prefix + "/bin/other-tool"));  // only the program's own files
  // A system path such as /usr/bin gives no user prefix, so nothing there is a user installation.
  EXPECT_EQ(UserInstallPrefix("/usr/bin/melvox", dir.Path().string()), "");
  w->close();
}

TEST(InstalledFileTypes, MatchWhatTheProgramRegisters) {
  TempDir dir;
  // Builds the registration texts in a temp folder to compare them with the files kept in the
  // source tree.
  TFileTypes types(dir.Path().string() + "/", nullptr);
  types.SetProgram("melvox");
  for (const TFileTypeRow& row : kFileTypeRows) types.Add(row.ext, row.description);
  // Drops every line that holds an XML comment start, so only the content is compared.
  auto withoutComments = [](std::string text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find("<!--") == std::string::npos) out += line + "\n";
    return out;
  };
  const auto installed = testsupport::ReadAll(std::string(MELVOX_SOURCE_DIR) + "/manager/melvox-mime.xml");
  EXPECT_EQ(withoutComments(std::string(installed.begin(), installed.end())), withoutComments(types.PackageText()));
  const auto desktop = testsupport::ReadAll(std::string(MELVOX_SOURCE_DIR) + "/manager/melvox.desktop");
  const std::string entry(desktop.begin(), desktop.end());
  // Everything from MimeType= on in the generated entry must appear in the shipped desktop file.
  const std::string mimeLine = types.DesktopText().substr(types.DesktopText().find("MimeType="));
  EXPECT_NE(entry.find(mimeLine), std::string::npos);
}

TEST(ProgressTexts, CaptionsAndStepLabel) {
  EXPECT_STREQ(ProgressCaption(1), "Lade die Datenbank");
  EXPECT_STREQ(ProgressCaption(5), "Dursuche Ordner nach neuen Songs");
  EXPECT_STREQ(ProgressCaption(9), "Kopiere die Songs an die Zielorte");
  // Numbers without a caption of their own fall back to the default text.
  EXPECT_STREQ(ProgressCaption(0), "Fortschritt");
  EXPECT_STREQ(ProgressCaption(42), "Fortschritt");
  EXPECT_EQ(ProgressLabel(3, 10, ""), "3 von 10");
  // With a maximum of 0 only the text is shown; with both a count and a text they are joined by "
  // - ".
  EXPECT_EQ(ProgressLabel(0, 0, "Lese Ordner"), "Lese Ordner");
  EXPECT_EQ(ProgressLabel(3, 10, "a.mp3"), "3 von 10 - a.mp3");
}

TEST(CommandLine, ArgumentsAreClassifiedLowerCased) {
  EXPECT_EQ(ClassifyArgument("-INSTALL", false), TArgAction::aaInstall);
  EXPECT_EQ(ClassifyArgument("/Install", false), TArgAction::aaInstall);
  EXPECT_EQ(ClassifyArgument("/UNINSTALL", false), TArgAction::aaUninstall);
  EXPECT_EQ(ClassifyArgument("a.MP3", true), TArgAction::aaPlay);
  EXPECT_EQ(ClassifyArgument("a.mpeg", true), TArgAction::aaPlay);
  EXPECT_EQ(ClassifyArgument("a.InIpl", true), TArgAction::aaPlayList);
  EXPECT_EQ(ClassifyArgument("a.zpl", true), TArgAction::aaPlayList);
  EXPECT_EQ(ClassifyArgument("a.mxdb", true), TArgAction::aaDatabase);
  EXPECT_EQ(ClassifyArgument("a.DF", true), TArgAction::aaDesktop);
  EXPECT_EQ(ClassifyArgument("a.ogg", true), TArgAction::aaUnknownFile);
  EXPECT_EQ(ClassifyArgument("noext", true), TArgAction::aaUnknownFile);
  // With the second argument false a file name gets no action; only switches are recognised then.
  EXPECT_EQ(ClassifyArgument("a.mp3", false), TArgAction::aaNone);
  EXPECT_EQ(ClassifyArgument("--help", false), TArgAction::aaHelp);
}

}  // namespace
