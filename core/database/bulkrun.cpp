// The loop every bulk song command runs under, and the texts of those commands.

#include <cmath>

#include "core/database/bulkcommands.h"
#include "core/database/musicdatabase.h"

// Builds the message shown after a cancelled bulk run. For example, a cancel after 3 of 10 songs
// gives the counts 3 and 10.
std::string BulkCancelledText(int treated, int total) {
  return "Abgebrochen: " + std::to_string(treated) + " von " + std::to_string(total) +
         " Songs wurden bearbeitet.";
}

// The similarity is floored before it is printed, so 87.9 appears as 87 followed by the percent
// sign.
std::string GenreQuestionText(const std::string& artist, const std::string& found, double similarity) {
  return "Soll für " + artist + " der Artist " + found + " verwendet werden (" +
         std::to_string(static_cast<int>(std::floor(similarity))) + "% Übereinstimmung)";
}

std::string GenreNotFoundText(const std::string& artist, const std::string& title) {
  return "Kann kein passendes Genre für den Song " + artist + " - " + title + " finden.";
}

std::string OpenFailedText(const std::string& path) {
  return "Die Datei " + path + " kann nicht mit dem externen Programm geöffnet werden.";
}

std::string OverwriteQuestionText(const std::string& name) {
  return "Die Datei " + name + " existiert bereits. Überschreiben?";
}

std::string CopyFailedText(const std::string& source, const std::string& target) {
  return "Die Datei " + source + " konnte nicht nach " + target + " kopiert werden. Trotzdem fortfahren?";
}

std::string AlreadyOnCDText(const std::string& name) {
  return "Die Datei " + name +
         " befindet sich bereits auf einer CD. Soll sie dennoch in die Liste der zu brennenden Dateien "
         "aufgenommen werden?";
}

// Keys follow the order of the indices that SelectedSongs returns, and each key is that song's
// FileName.
std::vector<std::string> TMusicDatabase::SelectedKeys(int selection) const {
  std::vector<std::string> keys;
  for (const int i : SelectedSongs(selection)) keys.push_back(Songs(i).FileName);
  return keys;
}

// Returns how many keys step accepted by returning true. Only the bulk path shows a progress
// window and can be cancelled.
int TMusicDatabase::RunBulk(const std::vector<std::string>& keys, bool bulk, const std::string& caption,
                            const std::function<bool(const std::string&)>& step) {
  // An empty key list returns 0 without calling CheckBusy and without opening a progress window.
  if (keys.empty()) return 0;
  if (!bulk) {
    CheckBusy();
    // Without bulk, only keys.front() is passed to step.
    return step(keys.front()) ? 1 : 0;
  }
  int treated = 0;
  const int n = static_cast<int>(keys.size());
  bool cancelled = false;
  StartProgress(caption, true);
  try {
    for (int i = 0; i < n; ++i) {
      // Progress is polled before each step, so a cancel stops before key i is handled and treated
      // counts only finished steps.
      if (Progress(i, n, 0, 0, true, false, "", 0) || cancelRequested_) {
        cancelled = true;
        break;
      }
      if (step(keys[static_cast<std::size_t>(i)])) ++treated;
      // A step that copies reports its own sub-progress and may see the cancel there.
      if (cancelRequested_) {
        cancelled = true;
        break;
      }
    }
  } catch (...) {
    EndProgress(true);
    throw;
  }
  EndProgress(true);
  // With 4 of 10 songs treated before a cancel, the message reads with 4 and 10.
  if (cancelled) messages_.ShowMessage(BulkCancelledText(treated, n));
  return treated;
}
