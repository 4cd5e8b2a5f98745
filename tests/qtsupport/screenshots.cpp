// Shows each visual component filled with a generated collection of 5000 songs
// and writes one PNG per component.
//
//   melvox-screenshots <output folder>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <fstream>

#include "core/database/musicdatabase.h"
#include "core/playback/playsound.h"
#include "core/playlist/playlist.h"
#include "platform/qt/qtruntime.h"
#include "player/sonodeckwnd.h"
#include "qtsupport/collection.h"
#include "support/wavfiles.h"
#include "visual/comparablefiles.h"
#include "visual/duplicateresults.h"
#include "visual/id3propertyview.h"
#include "visual/id3tageditor.h"
#include "visual/inetsearchresults.h"
#include "visual/musiclistview.h"
#include "visual/musicoverview.h"
#include "visual/qtmessages.h"
#include "visual/visplaylist.h"
#include "visual/visplaysound.h"
#include "visual/visresources.h"
#include "visual/spectrumform.h"
#include "visual/wmaenccfgdlg.h"
#include "core/playback/fmodplaysound.h"
#include "platform/fmod/fmod.h"
#include <QElapsedTimer>
#include <cmath>
#include <numbers>

namespace {

// Five rounds of event processing let posted layout, paint and selection events run before a grab.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A 16-bit stereo WAVE of a few tones, for the spectrum display.
void WriteChordWav(const std::string& file, double seconds) {
  // 10 seconds give 441000 frames of two samples each.
  const auto frames = static_cast<std::uint32_t>(seconds * 44100);
  std::vector<std::int16_t> samples;
  samples.reserve(2 * static_cast<std::size_t>(frames));
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    double v = 0;
    // Four tones each scaled by 1/5 keep the sum within ±0.8, so times 32000 stays below 25600,
    // inside the 16-bit range.
    for (const double f : {110.0, 440.0, 1320.0, 3960.0}) v += std::sin(2 * std::numbers::pi * f * t) / 5;
    const auto sample = static_cast<std::int16_t>(v * 32000);
    samples.push_back(sample);
    samples.push_back(sample);
  }
  testsupport::WriteWav(file, 44100, 2, samples);
}

// Runs the event loop while the drawing thread sends frames.
void RunFor(int ms) {
  // Processes events in slices of up to 20 ms until `ms` have passed, so frames from the drawing
  // thread are painted in the meantime.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Returns whether the PNG was saved, so main can combine all results into its exit code; the
// widget is hidden again afterwards.
bool Shoot(QWidget* widget, const QSize& size, const QString& folder, const QString& name) {
  widget->resize(size);
  widget->show();
  Settle();
  const QString file = folder + "/" + name + ".png";
  const bool ok = widget->grab().save(file);
  std::printf("%s %s\n", ok ? "geschrieben:" : "FEHLER:", file.toLocal8Bit().constData());
  widget->hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Wrong usage exits with 2, apart from the 1 that reports a failed shot.
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: %s <Ausgabeordner>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also creates missing parent folders and succeeds if the folder exists.
  QDir().mkpath(folder);
  TQtRuntime runtime;
  TQtMessages messages;
  TVisResources resources;
  resources.Load(TVisResources::DefaultFile(), &messages);
  TMusicDatabase db(nullptr, runtime, messages);
  db.SetRenameAndMoveMP3s(false);
  // A fixed seed shows the same collection in every run.
  qtsupport::FillDatabase(db, qtsupport::MakeCollection(5000, 2026));

  // One song with a file behind it, for the player panel.
  QTemporaryDir temp;
  const std::string playing = (temp.path() + "/Polarlicht - Nordwind.mp3").toStdString();
  // Writes one zero byte so that a file exists at the path.
  std::ofstream(playing).put('\0');
  // Starts from a copy of song 1200 to keep its other fields, then replaces the name and texts
  // before adding it as an extra song.
  TID3Tag tag = db.Songs(1200);
  tag.FileName = playing;
  tag.Artist = "Polarlicht";
  tag.Title = "Nordwind";
  tag.Album = "Leuchtturm";
  db.AddSong(playing, tag, true, true);

  bool ok = true;
  TMusicListView list(messages);
  list.SetResources(&resources);
  list.SetMusicDatabase(&db);
  TID3TagEditor editor;
  editor.SetMusicDatabase(&db);
  list.SetTagEditorMenu(&editor.Menu());
  // Rows 3 to 5 are selected and row 5 has the focus.
  for (int i = 3; i < 6; ++i) list.SetSelected(i, true);
  list.SetFocusedIndex(5);
  ok &= Shoot(&list, QSize(1300, 640), folder, "songlist");

  TMusicOverview overview(messages);
  overview.SetMusicDatabase(&db);
  ok &= Shoot(&overview, QSize(300, 560), folder, "overview-artists");
  overview.SetOVType(TOVType::ovGenre);
  ok &= Shoot(&overview, QSize(300, 560), folder, "overview-genres");
  overview.SetOVType(TOVType::ovYear);
  ok &= Shoot(&overview, QSize(300, 300), folder, "overview-years");

  TPlayList playList(nullptr, messages);
  playList.SetMusicDatabase(&db);
  // Database songs 100 to 129 fill the list, and its fifth entry becomes the current one.
  for (int i = 100; i < 130; ++i) playList.AddSong(i);
  playList.SetCurrentEntry(playList.Entry(4));
  TVisPlayList visList;
  visList.SetResources(&resources);
  visList.SetPlayList(&playList);
  ok &= Shoot(&visList, QSize(360, 520), folder, "playlist");

  TPlaySound player(nullptr, runtime, messages);
  player.SetMusicDatabase(&db);
  TVisPlaySound panel;
  panel.SetResources(&resources);
  panel.SetPlaySound(&player);
  ok &= Shoot(&panel, QSize(520, 80), folder, "player-idle");
  panel.ShowTitle(playing);
  panel.ShowPosition(83000, 245000);
  ok &= Shoot(&panel, QSize(520, 80), folder, "player");

  // Each selection change is followed by Settle so that pending events are handled before the next
  // shot.
  for (int i = 0; i < db.Count(); ++i) list.SetSelected(i, false);
  list.SetSelected(10, true);
  list.SetSelected(11, true);
  Settle();
  ok &= Shoot(&editor, QSize(380, 260), folder, "tageditor");

  TID3PropertyView properties;
  properties.SetMusicDatabase(&db);
  list.SetSelected(11, false);
  Settle();
  ok &= Shoot(&properties, QSize(420, 440), folder, "propertyview");
  list.SetSelected(11, true);
  Settle();
  properties.setCurrentIndex(1);
  ok &= Shoot(&properties, QSize(520, 440), folder, "propertyview-compare");
  // Rows 20 to 39 join rows 10 and 11, giving 22 selected songs for the summary page.
  for (int i = 20; i < 40; ++i) list.SetSelected(i, true);
  Settle();
  properties.setCurrentIndex(0);
  ok &= Shoot(&properties, QSize(420, 240), folder, "propertyview-summary");

  const std::vector<TINetSearchRow> found{{"Mötley Crüe", "Kickstart My Heart", "9"},
                                          {"Mötley Crüe", "Dr. Feelgood", "10"},
                                          {"AC/DC & Friends", "Highway to Hell", "11"}};
  TINetSearchResultForm results(found, "such.example");
  ok &= Shoot(&results, QSize(646, 300), folder, "inetsearch-results");

  // The player program's window as a user who started it sees it.
  TSonodeckWnd sonodeck(runtime, messages, true, &resources);
  sonodeck.VisPlaySound1()->ShowTitle(playing);
  sonodeck.VisPlaySound1()->ShowPosition(83000, 245000);
  ok &= Shoot(&sonodeck, QSize(360, kSonodeckHeight), folder, "sonodeck");

  // The spectrum display while a chord plays on the null device.
  QTemporaryDir tmp;
  const std::string chord = (tmp.path() + "/chord.wav").toStdString();
  WriteChordWav(chord, 10.0);
  // The null device lets playback and the spectrum run without an audio device.
  player.SetFMODSoundOutputTypes(TFSoundOutputTypes::FSOUND_OUTPUT_NOSOUND);
  player.SetFileName(chord);
  player.Play();
  TDSPDraw dspDraw(nullptr);
  dspDraw.SetMaxFrequency(16538);
  dspDraw.SetPlaySound(&player);
  TSpectrumForm spectrum;
  spectrum.SetDSPDraw(&dspDraw);
  spectrum.resize(QSize(480, 300));
  spectrum.show();
  dspDraw.SetTargetWindow(&spectrum);
  dspDraw.SetEnabled(true);
  // Each style is shown for 600 ms of event processing before its grab; the spectrum stays visible
  // between styles, so these shots are saved here rather than through Shoot.
  for (const auto& [style, name] : {std::pair{TSpectrumStyle::ssSmooth, "spectrum-smooth"},
                                    std::pair{TSpectrumStyle::ssBlock, "spectrum-block"},
                                    std::pair{TSpectrumStyle::ssCircle, "spectrum-circle"}}) {
    dspDraw.SetStyle(style);
    RunFor(600);
    const QString file = folder + "/" + name + ".png";
    const bool saved = spectrum.grab().save(file);
    std::printf("%s %s\n", saved ? "geschrieben:" : "FEHLER:", file.toLocal8Bit().constData());
    ok &= saved;
  }
  // Drawing stops and the player closes before the remaining widgets are shot.
  dspDraw.SetEnabled(false);
  spectrum.hide();
  player.Close();

  TComparableFilesDisplayer comparable;
  comparable.SetMusicDatabase(&db);
  comparable.SetSimilarSounding(33);
  comparable.ShowSong(db.IndexOfFile(playing));
  ok &= Shoot(&comparable, QSize(360, 420), folder, "comparable-songs");
  comparable.SetDisplayType(TCFDDisplayType::dtSameArtist);
  comparable.SetSimilarSounding(0);
  ok &= Shoot(&comparable, QSize(360, 300), folder, "comparable-songs-artist");

  TDuplicateResultForm duplicates(db, messages, db.SearchDuplicates(-1, false));
  ok &= Shoot(&duplicates, QSize(646, 560), folder, "duplicates");

  // The WMA encoder settings: a valid choice, then a codec this system cannot make.
  TWMAEncCfgDlg wmaConfig(&db);
  ok &= Shoot(&wmaConfig, wmaConfig.size(), folder, "wma-encoder");
  // Codec and quality are changed on a copy of the database's settings, so the database keeps its
  // own.
  TWMAEncoderSettings lossless = db.WMAEncoderSettings;
  lossless.Codec = 6;
  lossless.Quality = 100;
  wmaConfig.SetSettings(lossless);
  ok &= Shoot(&wmaConfig, wmaConfig.size(), folder, "wma-encoder-unavailable");
  // Exits with 0 only if every PNG was saved.
  return ok ? 0 : 1;
}
