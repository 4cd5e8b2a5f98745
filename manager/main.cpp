// melvox: the manager program.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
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
  window.show();
  return QApplication::exec();
}
