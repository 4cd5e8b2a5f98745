// melvox: the manager program.
#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <ctime>
#include <sys/resource.h>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "manager/mainwnd.h"
#include "platform/qt/qtruntime.h"
#include "visual/qtmessages.h"

namespace {

bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

// MELVOX_BENCH_STARTUP=1 (the start-up benchmark): prints the wall clock of
// the main window's first paint and of the end of start-up (data files loaded,
// menus built), then the resident memory, and closes the window as a user would.
class TStartupProbe final : public QObject {
public:
  explicit TStartupProbe(TMelvoxMainWnd& window) : window_(window) { qApp->installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window_) {
      painted_ = true;
      PrintClock("first-paint-ns");
      // The processor time so far: on a loaded machine the wall clock says little.
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      std::printf("first-paint-cpu-us %lld\n",
                  static_cast<long long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                      usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
      WaitForStartUp();
    }
    return false;
  }

private:
  static void PrintClock(const char* label) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::printf("%s %lld\n", label, static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
    std::fflush(stdout);
  }

  void WaitForStartUp() {
    if (!window_.StartUpDone()) {
      QTimer::singleShot(5, &window_, [this] { WaitForStartUp(); });
      return;
    }
    PrintClock("startup-done-ns");
    QTimer::singleShot(500, &window_, [this] {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      window_.close();
    });
  }

  TMelvoxMainWnd& window_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && ClassifyArgument(argv[1], false) == TArgAction::aaHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (!HaveDisplay()) {
    std::fputs("Melvox: Keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt) – für die Kommandozeile gibt "
               "es melvox-cli.\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(kApplicationTitle);
  QApplication::setOrganizationName("Zub");
  QGuiApplication::setDesktopFileName("melvox");
  QApplication::setWindowIcon(QIcon::fromTheme("melvox", QIcon::fromTheme("multimedia-audio-player")));
  // Qt has taken its own options out of argv by now.
  std::vector<std::string> args(argv + 1, argv + argc);

  TQtRuntime runtime;
  TQtMessages messages;
  TMelvoxMainWnd window(runtime, messages, TManagerSeams{}, std::move(args));
  messages.SetParent(&window);
  std::unique_ptr<TStartupProbe> probe;
  if (std::getenv("MELVOX_BENCH_STARTUP") != nullptr) probe = std::make_unique<TStartupProbe>(window);
  window.show();
  return QApplication::exec();
}
