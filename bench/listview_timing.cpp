// The song list with 100 000 songs: building the model and painting the first
// screen, scrolling one page, the memory the view adds per song, and a sort
// change with the repaint against the database's sort alone. Prints medians;
// no pass or fail.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "core/database/musicdatabase.h"
#include "platform/testruntime.h"
#include "qtsupport/collection.h"
#include "toolsapi/scriptedmessages.h"
#include "visual/musiclistview.h"

namespace {

constexpr int kSongs = 100000;
constexpr int kRuns = 7;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  qtsupport::FillDatabase(db, qtsupport::MakeCollection(kSongs, 1));
  std::printf("Songs: %d\n", db.Count());

  // Model and first paint.
  std::vector<double> firstPaint;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer t;
    t.start();
    auto view = std::make_unique<TMusicListView>(messages);
    view->SetMusicDatabase(&db);
    view->resize(1300, 800);
    view->show();
    view->viewport()->repaint();
    firstPaint.push_back(Ms(t));
    view.reset();
    app.processEvents();
  }

  // Memory the view adds per song (resident set before and after, marks set).
  const long before = ResidentBytes();
  TMusicListView view(messages);
  view.SetMusicDatabase(&db);
  view.resize(1300, 800);
  view.show();
  view.viewport()->repaint();
  db.MarkAll();
  app.processEvents();
  db.InvertMarks();
  for (int i = 0; i < db.Count(); i += 2) view.SetSelected(i, true);  // 50 000 separate ranges
  app.processEvents();
  const long after = ResidentBytes();

  // One page down, painted.
  std::vector<double> scroll;
  QScrollBar* bar = view.verticalScrollBar();
  for (int run = 0; run < 50; ++run) {
    QElapsedTimer t;
    t.start();
    bar->setValue(bar->value() + bar->pageStep());
    view.viewport()->repaint();
    scroll.push_back(Ms(t));
  }

  // Sort change: the database alone, then with the view's repaint.
  const TSortType types[] = {TSortType::stTitle, TSortType::stArtist, TSortType::stAlbum, TSortType::stLength};
  std::vector<double> sortAlone, sortWithView;
  TMusicDatabase* p = &db;
  for (int run = 0; run < 8; ++run) {
    view.SetMusicDatabase(nullptr);
    QElapsedTimer t;
    t.start();
    p->SetSortType(types[run % 4]);
    sortAlone.push_back(Ms(t));
    view.SetMusicDatabase(p);
    app.processEvents();
    view.viewport()->repaint();
    t.restart();
    p->SetSortType(types[(run + 1) % 4]);
    app.processEvents();
    view.viewport()->repaint();
    sortWithView.push_back(Ms(t));
  }

  std::printf("Modell + erster Bildschirm: Median %.1f ms\n", Median(firstPaint));
  std::printf("Eine Seite weiter: Median %.2f ms\n", Median(scroll));
  std::printf("Speicher der Liste: %.1f Byte je Song (Resident-Set, 50 000 Einzelmarkierungen)\n",
              static_cast<double>(after - before) / kSongs);
  std::printf("Sortierwechsel: Datenbank allein %.1f ms, mit Liste und Neuzeichnen %.1f ms (Differenz %.1f ms)\n",
              Median(sortAlone), Median(sortWithView), Median(sortWithView) - Median(sortAlone));
  return 0;
}
