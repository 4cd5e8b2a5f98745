#pragma once
// TMelvoxMainWnd: the manager's main window and composition root. It owns the
// core components (database, playlist, player) with their start values, wires
// them, shows the song list and the dock forms, builds the menu bar and the
// tool bar from the components' menu trees, loads the data files at start-up
// and writes them at exit, keeps the window layout ("desktop") in the settings
// and in desktop files, registers the file types, handles the command line and
// runs the install and uninstall paths.
//
// Start-up runs once from the first tick of a 1 ms timer, which starts when the
// window has painted for the first time (or after a second when it never
// paints): the window shows at once and the data files load behind it, with
// the progress window and events handled between songs. Shut-down is closeEvent.

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "core/playback/externplayer.h"
#include "core/remote/remotecontrol.h"
#include "core/spectrum/dspdraw.h"
#include "manager/dockform.h"
#include "manager/managerfiles.h"
#include "manager/mprisservice.h"
#include "manager/prgform.h"
#include "platform/filelock.h"
#include "toolsapi/filetypes.h"
#include "visual/imagelist.h"
#include "visual/musiclistview.h"
#include "visual/qtmenu.h"
#include "visual/visresources.h"

// What the window reaches outside itself; tests replace the parts they watch.
struct TManagerSeams {
  std::string DataDir;          // the data files' folder, with a trailing "/" (default GetDataDir())
  std::string DataHome;         // where file types are registered (default GetDataHomeDir())
  std::string Home;             // the user's home (default GetHomeDir())
  std::string Executable;       // the program's own file (default the running one)
  TProgramRunner Runner;        // the desktop database tools (default RunProgram)
  std::function<void(const std::string& executable)> Restart;  // starts the program again
  std::function<void()> Terminate;                              // ends without shut-down
  std::function<bool(const std::string& file)> Trash;           // default MoveToBin
  bool MediaControls = true;    // offer the MPRIS2 service on the session bus
  std::string ProgramDir;       // test sounds and shipped desktop files (default the program's folder)
  std::string CommonGroupDir;   // launchers for all users (default GetCommonProgramGroupDir())
  std::function<int(QDialog& wizard)> RunWizard;               // default exec()
};

// IDs of the window's own menu entries.
enum TMainMenuID : int {
  mmView = 1001,
  mmOptions = 1101, mmOverview = 1102, mmPlayList = 1103, mmProperties = 1104, mmID3Tag = 1105,
  mmPlayer = 1106, mmCompFiles = 1107, mmSpectrum = 1108,
  mmLoadDesktop = 1111, mmSaveDesktop = 1112
};

// Tool-bar band IDs, one per menu tree.
enum TBandID : int { bdDatabase = 1, bdPlayList = 2, bdPlayer = 3, bdID3Tag = 4 };

class TMelvoxMainWnd final : public QMainWindow {
  Q_OBJECT
public:
  TMelvoxMainWnd(TRuntime& runtime, TMessageFunctions& messages, TManagerSeams seams,
                 std::vector<std::string> args);
  ~TMelvoxMainWnd() override;

  TMusicDatabase& MusicDatabase1() const { return *musicDatabase1_; }
  TPlayList& PlayList1() const { return *playList1_; }
  TPlaySound& PlaySound1() const { return *playSound1_; }
  // Null when its window could not be made.
  TRemoteControl* RemoteControl1() const { return remoteControl1_; }
  TMprisService* Mpris() const { return mpris_.get(); }
  TQtMenuBinder& MenuBinder() { return binder_; }
  TMusicListView* MusicListView1() const { return musicListView1_; }
  const std::vector<TDockForm*>& DockForms() const { return dockForms_; }
  TDockForm* DockFormByID(int viewId) const;
  class TOptionsForm* OptionsForm() const { return optionsForm_; }
  // The progress window while an action runs, else null.
  TPrgForm* PrgForm() const { return prgForm_; }

  bool Loaded() const { return loaded_; }
  bool FirstTime() const { return firstTime_; }
  const std::string& LinkPath() const { return linkPath_; }
  bool StartedUp() const { return startedUp_; }
  // True once start-up has run to its end (data files loaded, menus built).
  bool StartUpDone() const { return startUpDone_; }
  bool Terminated() const { return terminated_; }
  bool DenyWriteZubRegValues() const { return denyWrite_; }
  // "Melvox", or "Melvox - N %" while an action runs.
  const QString& ApplicationTitle() const { return appTitle_; }
  std::string DataFile(const std::string& name) const { return seams_.DataDir + name; }

  // The start-up proper (runs once; the timer calls it).
  void Timer1Timer();
  void BuildViewMenu(TMenuExItem& menu);
  void LoadToolBarLayout(const std::string& key);
  void SaveToolBarLayout(const std::string& key);
  std::vector<TToolBand> ToolBands() const;
  void ApplyToolBands(const std::vector<TToolBand>& bands);
  void LoadDesktop(std::string fileName, bool ask);
  void SaveDesktop(std::string fileName);
  void Install();
  void Uninstall();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateComponents();
  // Starts the start-up timer (once).
  void ArmStartUp();
  void CreateDockForms();
  void CreateOptionsForm();
  struct TWizardSeams WizardSeams();
  void MusicDatabase1StartProgress();
  void MusicDatabase1EndProgress();
  void MusicDatabase1ResetProgress();
  void MusicDatabase1Progress(int cur, int max, int curSub, int maxSub, TProgressType type, const std::string& descr);
  void MusicDatabase1CaptionChanged();
  void MusicDatabase1MenuItemClicked(TMenuExItem& item, std::int64_t userID, bool& cont);
  void RegisterFileTypes();
  void HandleCommandLine();
  // The database (when modified), the ban list and the playlist, each written only when changed.
  void SaveDataFiles();
  // Asks to abort a running action; true when one runs (the caller stops).
  bool RefuseWhileBusy();
  void SetApplicationTitle(const QString& title);
  void HideApplication();
  void ShowApplication();
  void TerminateApplication();
  void SyncViewMenu();
  TFormPlacement WindowPlacement() const;

  TRuntime& runtime_;
  TMessageFunctions& messages_;
  TManagerSeams seams_;
  std::vector<std::string> args_;

  std::unique_ptr<TComponent> owner_;   // owns the components
  std::unique_ptr<TFileLock> databaseLock_;  // held from start-up to the end
  TTimer* timer1_ = nullptr;
  TMusicDatabase* musicDatabase1_ = nullptr;
  TPlayList* playList1_ = nullptr;
  TPlaySound* playSound1_ = nullptr;
  TRemoteControl* remoteControl1_ = nullptr;
  std::unique_ptr<TMprisService> mpris_;
  TDSPDraw* dspDraw1_ = nullptr;
  // The spectrum's way to the player program.
  class TExternSpectrumLink final : public TDSPPlayerLink {
  public:
    explicit TExternSpectrumLink(TPlaySound& player) : player_(player) {}
    bool PostDSPCommand(std::int32_t id) override {
      return player_.PlayExtern() && player_.ExternPlayer().RequestSpectrum(id);
    }

  private:
    TPlaySound& player_;
  };
  std::unique_ptr<TExternSpectrumLink> spectrumLink_;

  TVisResources resources_;
  TMusicListView* musicListView1_ = nullptr;
  class TID3TagEditor* id3TagEditor_ = nullptr;
  class TOptionsForm* optionsForm_ = nullptr;
  TQtMenuBinder binder_;
  std::vector<TDockForm*> dockForms_;
  std::vector<int> bandOrder_;
  QPointer<TPrgForm> prgForm_;
  QString caption_ = "Melvox 3";
  QString appTitle_ = kApplicationTitle;

  bool loaded_ = false;
  bool firstTime_ = false;
  std::string linkPath_;
  bool startedUp_ = false;
  bool armed_ = false;
  bool startUpDone_ = false;
  bool terminated_ = false;
  bool denyWrite_ = false;
};
