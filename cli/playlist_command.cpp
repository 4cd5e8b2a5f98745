// melvox-cli playlist: show, extend and convert playlist files.
//
//   playlist [--db DATEI] LISTE show            one line per entry: its key as
//                                               stored, with a record a tab and
//                                               "Interpret - Titel"
//   playlist [--db DATEI] LISTE add NAME...     appends keys or files (relative
//                                               names made absolute); songs of the
//                                               database come with their record
//   playlist [--db DATEI] LISTE convert AUSGABE saves in the format of AUSGABE's
//                                               extension
// With --db the database resolves CD keys when names are written.

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "core/database/musicdatabase.h"
#include "core/playlist/playlist.h"
#include "platform/filelock.h"
#include "platform/loopruntime.h"
#include "cli/consolemessages.h"

namespace {

constexpr const char* kUsage =
    "Aufruf: melvox-cli playlist [--db DATEI] LISTE show\n"
    "       melvox-cli playlist [--db DATEI] LISTE add NAME...\n"
    "       melvox-cli playlist [--db DATEI] LISTE convert AUSGABE\n"
    "  show     die Einträge zeigen (Schlüssel, mit Liedangaben \"Interpret - Titel\")\n"
    "  add      Dateien oder Schlüssel anhängen und die Liste speichern\n"
    "  convert  im Format der Endung von AUSGABE speichern (.zubpl, .m3u, .pls, sonst Textliste)\n";

int Usage(const std::string& why = "") {
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

void Show(const TPlayList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const TID3Tag* song = list.EntryRecord(i);
    if (song != nullptr)
      std::printf("%s\t%s - %s\n", list.Entry(i).c_str(), song->Artist.c_str(), song->Title.c_str());
    else
      std::printf("%s\n", list.Entry(i).c_str());
  }
}

// A CD key stays as it is; a file name becomes absolute.
std::string EntryName(const std::string& name) {
  if (name.empty() || name.front() == ':' || name.front() == '/') return name;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(name, ec);
  return ec ? name : absolute.lexically_normal().string();
}

}  // namespace

int RunPlayListCommand(const TArgs& args) {
  std::string dbFile;
  std::size_t i = 0;
  if (i < args.size() && args[i] == "--db") {
    if (i + 1 >= args.size()) return Usage("--db braucht einen Dateinamen.");
    dbFile = args[i + 1];
    i += 2;
  }
  if (args.size() < i + 2) return Usage();
  const std::string file = args[i];
  const std::string command = args[i + 1];
  const TArgs rest(args.begin() + static_cast<long>(i) + 2, args.end());

  TLoopRuntime runtime;
  TConsoleMessages messages(TConsoleAnswers::caNo);
  TMusicDatabase db(nullptr, runtime, messages);
  TPlayList list(nullptr, messages);
  if (!dbFile.empty()) {
    if (!db.LoadFromFile(dbFile)) return 1;
    list.SetMusicDatabase(&db);
  }
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);

  if (command == "show") {
    if (!rest.empty()) return Usage();
    list.SetPlayListFileName(file);
    Show(list);
    return 0;
  }
  if (command == "add") {
    if (rest.empty()) return Usage("Keine Namen zum Anhängen angegeben.");
    // Held from reading to writing, so that no other program's save falls between.
    TFileLock lock(TFileLock::LockFileFor(file), "melvox-cli");
    if (!lock.TryLock()) {
      const std::string holder = lock.HolderName();
      std::fprintf(stderr, "Die PlayList %s wird gerade von einem anderen Programm%s benutzt.%s\n", file.c_str(),
                   holder.empty() ? "" : (" (" + holder + ")").c_str(),
                   lock.Error().empty() ? "" : (" (" + lock.Error() + ")").c_str());
      return 1;
    }
    if (exists) list.SetPlayListFileName(file);
    for (const std::string& name : rest) {
      const std::string key = EntryName(name);
      const int song = dbFile.empty() ? -1 : db.IndexOfFile(key);
      if (song >= 0)
        list.AddSong(song);
      else
        list.AddFile(key);
    }
    list.SaveToFile(file);
    if (!list.LastSideCopy().empty()) {
      // Console answers keep the changed file; the list went to the copy.
      std::fprintf(stderr, "Die PlayList %s wurde inzwischen von einem anderen Programm geändert und bleibt, wie sie "
                           "ist. Die Einträge stehen in %s.\n", file.c_str(), list.LastSideCopy().c_str());
      return 1;
    }
    std::printf("%zu Einträge angehängt, %d in der PlayList.\n", rest.size(), list.Count());
    return 0;
  }
  if (command == "convert") {
    if (rest.size() != 1) return Usage("convert braucht genau eine Ausgabedatei.");
    list.SetPlayListFileName(file);
    list.SaveToFile(rest[0]);
    std::printf("%d Einträge nach %s geschrieben.\n", list.Count(), rest[0].c_str());
    return 0;
  }
  return Usage("Unbekannter Unterbefehl: " + command);
}
