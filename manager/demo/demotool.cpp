// melvox-demo: demo collections, screenshots and the start-up benchmark's
// database for the manager.
//
//   melvox-demo database DATEI ANZAHL           a database of made-up songs (no files)
//   melvox-demo collection ORDNER DATEI ANZAHL  short generated WAV songs and their database
//   melvox-demo screenshots ORDNER              PNGs of the main window, its menus, the
//                                               spectrum of a song Sonodeck plays and
//                                               the progress window (needs a display)
//   melvox-demo desktops ORDNER                 the shipped desktop files "Nur abspielen.df"
//                                               and "Alles sichtbar.df", exported by the window
#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/playback/externplayer.h"
#include "manager/mainwnd.h"
#include "manager/optionsform.h"
#include "manager/wizardform.h"
#include "platform/byteorder.h"
#include "platform/mmio.h"
#include "platform/qt/qtruntime.h"
#include "platform/testruntime.h"
#include "testing/scriptedmessages.h"
#include "visual/spectrumform.h"

namespace {

namespace fs = std::filesystem;

const char* const kArtists[] = {"Die Ärzte der Nacht", "Anna Lindqvist", "Blauer Montag", "Carla Sommer",
                                "Donnerwetter", "Elbsand", "Franz & die Fähre", "Glasperlen", "Hafenkapelle",
                                "Isar Sound System", "Jutta Kern", "Kaltfront", "Lena Morgen", "Motorwerk",
                                "Nordlicht Trio", "Oktoberkinder", "Papiertiger", "Quarzuhr", "Rotes Rauschen",
                                "Sternfahrt", "Tiefdruck", "Unterholz", "Vogelfrei", "Wellenreiter", "Zugvögel"};
const char* const kFirstNames[] = {"Anna", "Ben", "Clara", "David", "Eva", "Felix", "Greta", "Hannes", "Ida",
                                   "Jonas", "Katrin", "Lukas", "Marie", "Nils", "Olga", "Paul", "Rosa", "Sven"};
const char* const kLastNames[] = {"Adler", "Berger", "Claassen", "Dietz", "Engel", "Falk", "Graf", "Hahn", "Imhof",
                                  "Jansen", "Krüger", "Lorenz", "Marx", "Neumann", "Ott", "Pohl", "Roth", "Seidel"};
const char* const kWords[] = {"Sommer", "Regen", "Nacht", "Licht", "Straße", "Herz", "Feuer", "Wind", "Stadt",
                              "Meer", "Himmel", "Morgen", "Zeit", "Traum", "Stern", "Welle", "Spiegel", "Weg",
                              "Schatten", "Funken", "Radio", "Sonne", "Winter", "Fluss"};
const char* const kFolders[] = {"Rock", "Pop", "Jazz", "Elektro", "Liedermacher"};

std::string Words(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(kWords[rng() % std::size(kWords)]);
  return s;
}

TID3Tag MadeUpSong(std::mt19937& rng, int i) {
  TID3Tag t;
  if (rng() % 3 == 0) t.Artist = kArtists[rng() % std::size(kArtists)];
  else t.Artist = std::string(kFirstNames[rng() % std::size(kFirstNames)]) + " " + kLastNames[rng() % std::size(kLastNames)];
  t.Title = Words(rng, 1 + static_cast<int>(rng() % 3));
  t.Album = Words(rng, 1 + static_cast<int>(rng() % 2));
  t.Year = std::to_string(1965 + rng() % 60);
  t.Comment = rng() % 5 ? "" : "Von Vinyl";
  t.FormatText = "MPEG 1 Layer 3";
  t.Length = static_cast<std::uint16_t>(90 + rng() % 400);
  t.Genre = static_cast<std::uint8_t>(rng() % 80);
  t.Bitrate = 128 + 32 * static_cast<std::uint16_t>(rng() % 5);
  t.SampleRate = 44100;
  t.ChannelMode = 3;
  t.FrameLength = 417;
  t.Track = static_cast<std::uint8_t>(1 + rng() % 16);
  t.PlayCount = rng() % 40;
  t.MainGenre = static_cast<std::uint8_t>(rng() % 20);
  t.AddTime = 45000 + (rng() % 1500);
  t.FileName = fs::path(QDir::homePath().toStdString()) / "Musik" / kFolders[rng() % std::size(kFolders)] /
               (t.Artist + " - " + t.Title + " " + std::to_string(i) + ".mp3");
  return t;
}

int MakeDatabase(const std::string& file, int count) {
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  db.SetAsynchronous(false);
  std::mt19937 rng(7);
  for (int i = 0; i < count; ++i) {
    TID3Tag t = MadeUpSong(rng, i);
    db.AddSong(t.FileName, t, true, true);
  }
  db.RecreateOverViewList();
  fs::create_directories(fs::path(file).parent_path());
  return db.SaveToFile(file) ? 0 : 1;
}

// A mono 16-bit WAV file with a short tone.
void WriteTone(const std::string& file, double hz, double seconds) {
  const int rate = 8000;
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  std::vector<std::uint8_t> samples;
  TByteWriter pcm(samples);
  for (std::uint32_t i = 0; i < frames; ++i)
    pcm.LE16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / rate))));
  TWaveFileWriter wav;
  TWaveFileWriter::TFormat format;
  format.Channels = 1;
  format.SamplesPerSec = rate;
  wav.Create(file, format);
  wav.WriteSamples(samples);
  wav.Close();
}

std::vector<std::string> MakeSongFiles(const std::string& folder, int count, double seconds) {
  std::mt19937 rng(11);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const fs::path dir = fs::path(folder) / kFolders[i % std::size(kFolders)];
    fs::create_directories(dir);
    const std::string name = std::string(kArtists[rng() % std::size(kArtists)]) + " - " + Words(rng, 2) + " " +
                             std::to_string(i + 1) + ".wav";
    files.push_back((dir / name).string());
    WriteTone(files.back(), 220.0 * std::pow(2.0, (i % 24) / 12.0), seconds);
  }
  return files;
}

int MakeCollection(const std::string& folder, const std::string& file, int count) {
  const auto files = MakeSongFiles(folder, count, 4.0);
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  db.SetAsynchronous(false);
  for (const auto& f : files) db.AddMP3(f);
  fs::create_directories(fs::path(file).parent_path());
  if (!db.SaveToFile(file)) return 1;
  TPlayList list(nullptr, messages);
  for (std::size_t i = 0; i < files.size() && i < 12; ++i) list.AddFile(files[i]);
  list.SaveToFile((fs::path(file).parent_path() / kPlayListFile).string());
  return 0;
}

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The screen around the window (menus open below it are in the picture).
void Shoot(QWidget* window, const QString& file, int extraBelow = 0) {
  QRect r = window->frameGeometry().adjusted(-2, -2, 2, 2 + extraBelow);
  QScreen* screen = window->screen();
  r = r.intersected(screen->geometry());
  const QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  shot.save(file);
  std::printf("%s\n", file.toUtf8().constData());
}

// A stereo 16-bit WAV file at 44.1 kHz: a chord over six octaves whose tones
// swell and fade, and a short noise burst every quarter second.
void WriteChord(const std::string& file, double seconds) {
  const int rate = 44100;
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  std::vector<std::uint8_t> samples;
  samples.reserve(std::size_t{frames} * 4);
  TByteWriter pcm(samples);
  auto put = [&](double v) { pcm.LE16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v)))); };
  // Tones of G major over six octaves, softer towards the top.
  const double tones[] = {98.0, 196.0, 246.9, 392.0, 523.3, 784.0, 1174.7, 1568.0, 2349.3, 3136.0, 4698.6, 6271.9, 9397.3};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0;
    for (int k = 0; k < static_cast<int>(std::size(tones)); ++k)
      v += (0.11 - 0.006 * k) * (0.55 + 0.45 * std::sin(2 * M_PI * (0.35 + 0.13 * k) * t)) *
           std::sin(2 * M_PI * tones[k] * t);
    v += 0.25 * std::exp(-std::fmod(t, 0.25) * 30) * noise(rng);
    const double left = std::clamp(24000 * v, -32767.0, 32767.0);
    put(left);
    put(left * 0.8);
  }
  TWaveFileWriter wav;
  wav.Create(file, TWaveFileWriter::TFormat{});
  wav.WriteSamples(samples);
  wav.Close();
}

// The "Spectrum Analyzer" dock while the player program plays a song: the
// circle of the manager's style and the bars of "Smooth". False when the
// player program cannot be reached or the display stays dark.
bool ShootSpectrum(TMelvoxMainWnd& w, const QString& dir, const fs::path& work) {
  TDockForm* dock = w.DockFormByID(mmSpectrum);
  auto* form = dock != nullptr ? qobject_cast<TSpectrumForm*>(dock->widget()) : nullptr;
  if (form == nullptr || form->DSPDraw() == nullptr) return false;
  TDSPDraw& draw = *form->DSPDraw();
  const std::string song = (work / "Melvox - Akkord in G.wav").string();
  WriteChord(song, 60);
  TPlaySound& ps = w.PlaySound1();
  ps.SetPlayExtern(true);
  // A loaded machine may need longer than usual to bring the player up.
  ps.ExternPlayer().SetStartWait(600, 100);
  ps.SetFileName(song);
  if (!ps.PlayExtern()) {
    std::fprintf(stderr, "Spektrum: Sonodeck nicht erreichbar (MELVOX_SONODECK)\n");
    return false;
  }
  ps.Play();
  // Room for the display: the other forms of its column step aside meanwhile.
  std::vector<TDockForm*> aside;
  for (TDockForm* form : w.DockForms())
    if (form != dock && form->ViewID() != mmPlayer && form->isVisible() &&
        w.dockWidgetArea(form) == w.dockWidgetArea(dock)) {
      aside.push_back(form);
      form->hide();
    }
  dock->ShowDocked();
  w.resizeDocks({dock}, {380}, Qt::Horizontal);
  w.resizeDocks({dock}, {520}, Qt::Vertical);
  Settle(300);
  form->ToggleActive();
  const auto lit = [&] {
    const QImage frame = form->LatestFrame();
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2)
        if ((frame.pixel(x, y) & 0xFFFFFF) != 0) return true;
    return false;
  };
  // The drawing thread runs at idle priority: on a busy machine its frames come slowly.
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) Settle(50);
    return done();
  };
  bool ok = draw.Enabled() && waitFor(lit) &&
            waitFor([&] { return dock->windowTitle().contains(QStringLiteral(" fps)")); });
  Shoot(&w, dir + "/manager-spectrum.png");
  draw.SetStyle(TSpectrumStyle::ssSmooth);
  // A bar's foot is green (blue 31), the circle's line is not.
  ok = waitFor([&] {
         const QImage frame = form->LatestFrame();
         for (int x = 0; x < frame.width(); ++x)
           if ((frame.pixel(x, frame.height() - 1) & 0xFF) == 31) return true;
         return false;
       }) && ok;
  Settle(500);
  Shoot(&w, dir + "/manager-spectrum-smooth.png");
  draw.SetStyle(TSpectrumStyle::ssCircle);
  form->ToggleActive();
  ps.Close();
  dock->hide();
  for (TDockForm* form : aside) form->show();
  Settle(200);
  if (!ok) std::fprintf(stderr, "Spektrum: keine Anzeige\n");
  return ok;
}

// The desktop's view of the player: playerctl against the running window, as a
// user's media keys reach it. The answers go to playerctl.txt beside the pictures.
bool CheckMediaControls(TMelvoxMainWnd& w, const QString& dir, const fs::path& work) {
  if (w.Mpris() == nullptr || !w.Mpris()->Registered()) {
    std::fprintf(stderr, "playerctl: keine Sitzungs-D-Bus-Verbindung, übersprungen\n");
    return true;
  }
  // Two short tones of their own, known to the database under these titles.
  const char* titles[] = {"Erster Ton", "Zweiter Ton"};
  for (int i = 0; i < 2; ++i) {
    const std::string file = (work / ("ton" + std::to_string(i + 1) + ".wav")).string();
    WriteTone(file, 440.0 * (i + 1), 30);
    TID3Tag tag;
    tag.FileName = file;
    tag.Title = titles[i];
    tag.Artist = "Melvox";
    w.MusicDatabase1().AddSong(file, tag, true);
    w.PlayList1().AddFile(file);
  }
  w.PlaySound1().SetPlayExtern(false);
  w.PlayList1().PlayEntry(0, false, false, false, true);
  Settle(300);
  QString log;
  const auto run = [&](const QStringList& args) {
    QProcess p;
    p.start("playerctl", QStringList{"-p", "melvox"} + args);
    // The window answers the bus while playerctl waits.
    while (!p.waitForFinished(20)) QCoreApplication::processEvents();
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    log += "playerctl " + args.join(' ') + " -> " + out + "\n";
    return out;
  };
  bool ok = run({"status"}) == "Playing";
  ok = run({"metadata", "title"}) == titles[0] && ok;
  run({"pause"});
  Settle(200);
  ok = run({"status"}) == "Paused" && ok;
  run({"next"});
  Settle(200);
  ok = run({"metadata", "title"}) == titles[1] && ok;
  run({"stop"});
  Settle(100);
  QFile file(dir + "/playerctl.txt");
  if (file.open(QIODevice::WriteOnly)) file.write(log.toUtf8());
  std::fprintf(stderr, "%s", log.toUtf8().constData());
  if (!ok) std::fprintf(stderr, "playerctl: unerwartete Antwort\n");
  return ok;
}

int Screenshots(int argc, char** argv, const std::string& outDir) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kApplicationTitle);
  fs::create_directories(outDir);
  const fs::path work = fs::path(outDir) / "work";
  fs::remove_all(work);
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (work / "share").c_str(), 1);
  const std::string dataDir = (work / "share/Melvox/").string();
  if (MakeDatabase(dataDir + kDatabaseFile, 5000) != 0) return 1;

  TQtRuntime runtime;
  TScriptedMessages messages;
  TManagerSeams seams;
  seams.DataDir = dataDir;
  seams.Runner = [](const std::vector<std::string>&) { return 0; };
  TMelvoxMainWnd w(runtime, messages, seams, {});
  w.setGeometry(40, 40, 1180, 760);
  w.show();
  // Start-up runs after the first paint and loads the database behind the window.
  for (int i = 0; i < 600 && !w.StartUpDone(); ++i) Settle(50);
  Settle(300);
  for (const auto& call : messages.Calls()) std::fprintf(stderr, "Meldung: %s\n", call.text.c_str());
  w.resizeDocks({w.DockFormByID(mmOverview)}, {260}, Qt::Horizontal);
  w.resizeDocks({w.DockFormByID(mmPlayList)}, {300}, Qt::Horizontal);
  w.resizeDocks({w.DockFormByID(mmPlayer)}, {110}, Qt::Vertical);
  Settle(300);
  const QString dir = QString::fromStdString(outDir);
  Shoot(&w, dir + "/manager-main.png");
  const bool spectrum = ShootSpectrum(w, dir, work);
  const bool mediaControls = CheckMediaControls(w, dir, work);

  int n = 0;
  for (QAction* action : w.menuBar()->actions()) {
    QMenu* menu = action->menu();
    if (menu == nullptr) continue;
    w.menuBar()->setActiveAction(action);
    Settle(300);
    // A sub-menu is opened too, so its entries are in the picture.
    for (QAction* sub : menu->actions()) {
      if (sub->menu() != nullptr) {
        menu->setActiveAction(sub);
        sub->menu()->popup(menu->mapToGlobal(menu->actionGeometry(sub).topRight()));
        Settle(300);
        break;
      }
    }
    Shoot(&w, dir + QString("/manager-menu-%1.png").arg(++n));
    menu->close();
    w.menuBar()->setActiveAction(nullptr);
    Settle(150);
  }

  // Every page of the options window, floating.
  if (TDockForm* options = w.DockFormByID(mmOptions); options != nullptr && w.OptionsForm() != nullptr) {
    options->setFloating(true);
    options->show();
    // As wide as its pages want: docked beside the song list they scroll instead.
    const QSize wanted = w.OptionsForm()->minimumSizeHint();
    options->setGeometry(120, 80, std::max(640, wanted.width() + 40), std::max(620, wanted.height() + 60));
    QTabWidget* pages = w.OptionsForm()->PageControl1();
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      Settle(250);
      Shoot(options, dir + QString("/options-%1.png").arg(i + 1, 2, 10, QChar('0')));
    }
    options->setFloating(false);
    options->hide();
    Settle(150);
  }

  // Every page of the wizard, shown over the window.
  {
    TWizardSeams ws;
    ws.ProgramDir = QCoreApplication::applicationDirPath().toStdString();
    ws.UserGroupDir = (work / "share/applications/").string();
    ws.CommonGroupDir = (work / "common/applications/").string();
    TWizardForm wizard(w.MusicDatabase1(), w.PlaySound1(), messages, ws, &w);
    wizard.setModal(false);
    wizard.show();
    wizard.move(w.geometry().center() - wizard.rect().center());
    Settle(300);
    for (int page = 0; page < 7; ++page) {
      // The genre-folder choice passes every page.
      if (auto* rb3 = wizard.findChild<QRadioButton*>("MoveFilesRB3")) rb3->setChecked(true);
      if (page == wpCreateDb) {
        // The demo collection's folder opened in the tree.
        if (auto* tree = wizard.findChild<QTreeView*>("CreateDbShellTreeView")) {
          tree->expand(tree->model()->index(0, 0, tree->rootIndex()));
        }
      }
      Settle(300);
      Shoot(&wizard, dir + QString("/wizard-%1.png").arg(page + 1));
      wizard.NextButtonClick();
      if (wizard.PageIndex() == page) break;
    }
    wizard.reject();
    Settle(100);
  }

  // The progress window while 5000 generated songs are added.
  const std::string folder = (work / "neu").string();
  MakeSongFiles(folder, 5000, 0.05);
  bool shot = false;
  w.MusicDatabase1().OnProgress.Add([&](TComponent*, int cur, int max, int, int, TProgressType, const std::string&) {
    if (!shot && max > 0 && cur >= max / 2 && w.PrgForm() != nullptr) {
      shot = true;
      Settle(250);
      Shoot(&w, dir + "/manager-progress.png");
    }
  });
  messages.AnswerExt(0);
  w.MusicDatabase1().AddFolder(folder, true);
  fs::remove_all(work);
  return shot && mediaControls && spectrum ? 0 : 1;
}

// The window's own desktop export, once with only the player and the playlist
// visible and once with every dock form visible. Settings and data go to a
// scratch folder, so nothing of the user's is read or written.
int Desktops(int argc, char** argv, const std::string& outDir) {
  QApplication app(argc, argv);
  fs::create_directories(outDir);
  const fs::path work = fs::path(outDir) / ".desktops-work";
  fs::remove_all(work);
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (work / "share").c_str(), 1);
  TQtRuntime runtime;
  TScriptedMessages messages;
  TManagerSeams seams;
  seams.DataDir = (work / "share/Melvox/").string();
  seams.Runner = [](const std::vector<std::string>&) { return 0; };
  int result = 0;
  {
    TMelvoxMainWnd w(runtime, messages, seams, {});
    w.setGeometry(40, 40, 1180, 760);
    w.show();
    for (int i = 0; i < 600 && !w.StartUpDone(); ++i) Settle(20);
    const auto save = [&](const char* name, const std::function<bool(int)>& visible) {
      for (TDockForm* form : w.DockForms()) {
        if (visible(form->ViewID())) form->ShowDocked();
        else form->hide();
      }
      Settle(50);
      try {
        w.SaveDesktop((fs::path(outDir) / name).string());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
      }
    };
    save("Nur abspielen.df", [](int id) { return id == mmPlayer || id == mmPlayList; });
    save("Alles sichtbar.df", [](int) { return true; });
    w.close();
  }
  fs::remove_all(work);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "database" && argc == 4) return MakeDatabase(argv[2], std::atoi(argv[3]));
  if (mode == "collection" && argc == 5) return MakeCollection(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "screenshots" && argc == 3) return Screenshots(argc, argv, argv[2]);
  if (mode == "desktops" && argc == 3) return Desktops(argc, argv, argv[2]);
  std::fputs("Aufruf: melvox-demo database DATEI ANZAHL | collection ORDNER DATEI ANZAHL | screenshots ORDNER | "
             "desktops ORDNER\n",
             stderr);
  return 2;
}
