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
#include <malloc.h>
#include <memory>
#include <vector>

#include "core/database/musicdatabase.h"
#include "platform/testruntime.h"
#include "qtsupport/collection.h"
#include "testing/scriptedmessages.h"
#include "visual/musiclistview.h"

namespace {

constexpr int kSongs = 100000;
constexpr int kRuns = 7;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Heap bytes in use (glibc), mapped blocks included: whether a large block
// lands in the heap or in its own mapping depends on glibc's history.
long HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  TTestRuntime runtime;
  TScriptedMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  QElapsedTimer fill;
  fill.start();
  qtsupport::FillDatabase(db, qtsupport::MakeCollection(kSongs, 1));
  std::printf("Songs: %d (erzeugt in %.0f ms)\n", db.Count(), Ms(fill));
  std::fflush(stdout);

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
    app.processEvents();
    firstPaint.push_back(Ms(t));
    view.reset();
    app.processEvents();
  }

  // One page down, painted, without marks.
  std::vector<double> scrollPlain;
  {
    TMusicListView plain(messages);
    plain.SetMusicDatabase(&db);
    plain.resize(1300, 800);
    plain.show();
    app.processEvents();
    plain.viewport()->repaint();
    QScrollBar* bar = plain.verticalScrollBar();
    for (int run = 0; run < 50; ++run) {
      QElapsedTimer t;
      t.start();
      bar->setValue(bar->value() + bar->pageStep());
      plain.viewport()->repaint();
      scrollPlain.push_back(Ms(t));
    }
  }
  app.processEvents();

  // Heap the view adds per song, with marks set. The window's own cost (its
  // backing store, fonts, style) does not grow with the songs: it is taken
  // before the database is attached.
  TMusicListView view(messages);
  view.resize(1300, 800);
  view.show();
  view.viewport()->repaint();
  app.processEvents();
  const long before = HeapBytes();
  view.SetMusicDatabase(&db);
  app.processEvents();
  const long attached = HeapBytes();
  view.viewport()->repaint();
  app.processEvents();
  const long unmarked = HeapBytes();
  db.MarkAll();
  app.processEvents();
  db.InvertMarks();
  for (int i = 0; i < db.Count(); i += 100) view.SetSelected(i, true);  // 1000 separate marks
  app.processEvents();
  view.viewport()->repaint();
  const long after = HeapBytes();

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
  // Each change goes from genre order to the same type, once without and once
  // with the list attached.
  for (int run = 0; run < 8; ++run) {
    const TSortType type = types[run % 4];
    view.SetMusicDatabase(nullptr);
    db.SetSortType(TSortType::stGenre);
    QElapsedTimer t;
    t.start();
    db.SetSortType(type);
    sortAlone.push_back(Ms(t));
    db.SetSortType(TSortType::stGenre);
    view.SetMusicDatabase(&db);
    app.processEvents();
    view.viewport()->repaint();
    t.restart();
    db.SetSortType(type);
    app.processEvents();
    view.viewport()->repaint();
    sortWithView.push_back(Ms(t));
  }

  std::printf("Modell + erster Bildschirm: Median %.1f ms\n", Median(firstPaint));
  std::printf("Eine Seite weiter: Median %.2f ms ohne Markierungen, %.2f ms mit 1000 Einzelmarkierungen\n",
              Median(scrollPlain), Median(scroll));
  std::printf("Speicher der Liste: %.1f Byte je Song ohne Markierungen, %.1f Byte je Song mit 1000 "
              "Einzelmarkierungen (Heap)\n",
              static_cast<double>(unmarked - before) / kSongs, static_cast<double>(after - before) / kSongs);
  std::printf("  davon vor dem ersten Zeichnen: %.1f Byte je Song\n", static_cast<double>(attached - before) / kSongs);
  std::printf("Sortierwechsel: Datenbank allein %.1f ms, mit Liste und Neuzeichnen %.1f ms (Differenz %.1f ms)\n",
              Median(sortAlone), Median(sortWithView), Median(sortWithView) - Median(sortAlone));
  return 0;
}
