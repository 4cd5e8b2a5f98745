/*
 * Asks the user, in one message with two buttons, whether this program's state goes to a copy or
 * replaces a file that another program changed.
 */
#include "toolsapi/changedfile.h"

TChangedFileChoice AskChangedFile(TMessageFunctions& messages, const std::string& what,
                                  const std::string& file, const std::string& copy) {
  const std::string text =
      what + " " + file + " wurde seit dem Laden von einem anderen Programm geändert.\n\n" +
      "Soll der Stand dieses Programms als Kopie " + copy +
      " gespeichert werden (die geänderte Datei bleibt), oder soll er die Datei ersetzen (die geänderte "
      "Datei wird dann unter diesem Namen aufbewahrt)?";
  const int answer = messages.ExtMessage(text, "Datei geändert", {kKeepAsCopyButton, kReplaceFileButton}, false);
  // Only answer 1, the second button, replaces the file; any other value, including a cancel,
  // keeps the copy.
  return answer == 1 ? TChangedFileChoice::cfReplace : TChangedFileChoice::cfKeepAsCopy;
}
