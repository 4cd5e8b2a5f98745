// Sonodeck: the player program. Started by the manager with "/NoVisible" it
// plays hidden and is driven by window messages; started by a user it shows
// the visual player.
#include <QApplication>
#include <cstdio>

#include "platform/qt/qtruntime.h"
#include "platform/threadpriority.h"
#include "player/logmessages.h"
#include "player/sonodeckwnd.h"
#include "visual/qtmessages.h"
#include "visual/visresources.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Sonodeck"));
  const bool visible = SonodeckVisible(QApplication::arguments());
  // Only the audio threads ask for more; the main thread stays normal.
  SetRaiseAudioThreads(true);
  TQtRuntime runtime;
  TQtMessages qtMessages;
  TLogMessages logMessages;
  TMessageFunctions& messages = visible ? static_cast<TMessageFunctions&>(qtMessages) : logMessages;
  TVisResources resources;
  if (visible) resources.Load(TVisResources::DefaultFile(), &messages);
  try {
    TSonodeckWnd window(runtime, messages, visible, &resources);
    window.FormShow();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Sonodeck: %s\n", e.what());
    return 1;
  }
}
