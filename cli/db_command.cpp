// melvox-cli db: the music database from the command line.
//
//   db [--db DATEI] info | list [--sort K] [--sub-sort K] [--backwards] [--format MUSTER]
//      | search TEXT | filter TEXT | overview artists|albums|years|lengths|genres

#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "core/database/namepattern.h"
#include "core/database/sortnames.h"
#include "metadata/genres.h"
#include "platform/loopruntime.h"
#include "toolsapi/consolemessages.h"
#include "toolsapi/folders.h"

namespace {

constexpr const char* kDefaultDatabaseName = "Melvox3_Database.mxdb";

// Console messages that can be muted while the search walks through all hits.
class TCliMessages final : public TMessageFunctions {
public:
  bool quiet = false;
  void ShowMessage(const std::string& text) override {
    if (!quiet) console_.ShowMessage(text);
  }
  void ErrMessage(const std::string& text) override { console_.ErrMessage(text); }
  bool WarnMessage(const std::string& text) override { return console_.WarnMessage(text); }
  int ExtMessage(const std::string& text, const std::string& caption, const std::vector<std::string>& buttons,
                 bool withCancel) override {
    return console_.ExtMessage(text, caption, buttons, withCancel);
  }
  TModalResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                          TMsgIcon icon) override {
    return console_.MessageBox(text, caption, buttons, icon);
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return console_.InputQuery(caption, prompt, value);
  }
  bool SelectDirectoryEx(const std::string& caption, std::string& dir, const std::string& prompt) override {
    return console_.SelectDirectoryEx(caption, dir, prompt);
  }
  bool OpenFileDialog(const std::string& caption, const std::string& filter, std::string& file) override {
    return console_.OpenFileDialog(caption, filter, file);
  }
  bool SaveFileDialog(const std::string& caption, const std::string& filter, std::string& file) override {
    return console_.SaveFileDialog(caption, filter, file);
  }
  bool ChooseItem(const std::string& caption, const std::string& prompt, const std::vector<std::string>& choices,
                  int& index) override {
    return console_.ChooseItem(caption, prompt, choices, index);
  }

private:
  TConsoleMessages console_{TConsoleAnswers::caNo};
};

int Usage(const char* why) {
  std::fprintf(stderr, "%s\nAufruf: melvox-cli db [--db DATEI] info | list [--sort SCHLÜSSEL] "
                       "[--sub-sort SCHLÜSSEL] [--backwards] [--format MUSTER] | search TEXT | filter TEXT | "
                       "overview artists|albums|years|lengths|genres\n",
               why);
  return 2;
}

void PrintSong(const TID3Tag& tag, const std::string& pattern) {
  std::printf("%s\t%s\n", tag.FileName.c_str(), ExpandNamePattern(pattern, tag).c_str());
}

int RunList(TMusicDatabase& db, const TArgs& args, std::size_t i) {
  std::string pattern = kDefaultNamePattern;
  db.BeginUpdate();  // one sort after all settings
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--sort" || a == "--sub-sort" || a == "--format") && i + 1 >= args.size())
      return Usage(("Wert fehlt nach " + a).c_str());
    if (a == "--sort") {
      const auto key = SortTypeFromText(args[++i]);
      if (!key) return Usage(("Unbekannter Sortierschlüssel: " + args[i]).c_str());
      db.SetSortType(*key);
    } else if (a == "--sub-sort") {
      const auto key = SubSortTypeFromText(args[++i]);
      if (!key) return Usage(("Unbekannte untergeordnete Sortierung: " + args[i]).c_str());
      db.SetSubSortType(*key);
    } else if (a == "--backwards") {
      db.SetSortBackwards(true);
    } else if (a == "--format") {
      pattern = args[++i];
    } else {
      return Usage(("Unbekannte Option: " + a).c_str());
    }
  }
  db.EndUpdate();
  for (int s = 0; s < db.Count(); ++s) PrintSong(db.Songs(s), pattern);
  return 0;
}

int RunSearch(TMusicDatabase& db, TCliMessages& messages, const std::string& text) {
  db.SetSearchText(text);
  db.SearchNext();
  int previous = -1;
  messages.quiet = true;
  // SearchNext wraps around: the walk ends at the first hit that is not further down.
  while (db.LastSearchHit() > previous) {
    previous = db.LastSearchHit();
    PrintSong(db.Songs(previous), kDefaultNamePattern);
    db.SearchNext();
  }
  return 0;
}

int RunOverview(TMusicDatabase& db, const std::string& which) {
  const TOverviewList* list = nullptr;
  if (which == "artists") list = &db.Artists();
  else if (which == "albums") list = &db.Albums();
  else if (which == "years") list = &db.Years();
  else if (which == "lengths") list = &db.Lengths();
  else if (which == "genres") list = &db.Genres();
  else return Usage(("Unbekannte Übersicht: " + which).c_str());
  for (int i = 0; i < list->Count(); ++i) {
    const std::string caption = list == &db.Genres() ? MainGenreName(static_cast<unsigned>(i)) : list->Strings(i);
    std::printf("%s\t%lld\n", caption.c_str(), static_cast<long long>(list->Objects(i)));
  }
  return 0;
}

}  // namespace

int RunDbCommand(const TArgs& args) {
  std::string file;
  std::size_t i = 0;
  if (i + 1 < args.size() && args[i] == "--db") {
    file = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) return Usage("Kein Unterbefehl angegeben.");
  const std::string command = args[i++];
  if (file.empty()) file = GetDataDir() + kDefaultDatabaseName;

  TLoopRuntime runtime;
  TCliMessages messages;
  TMusicDatabase db(nullptr, runtime, messages);
  db.SetAsynchronous(false);
  TMemorySongListView view;
  db.SetSongListView(&view);
  try {
    if (!db.LoadFromFile(file)) {
      db.SetSongListView(nullptr);
      return 1;
    }
    int rc = 0;
    if (command == "info") {
      const auto v = db.FileVersion();
      std::printf("Songs: %d\nArtists: %d\nAlben: %d\nDateiversion: %d.%d\n", db.Count(), db.Artists().Count(),
                  db.Albums().Count(), v.Major, v.Minor);
    } else if (command == "list") {
      rc = RunList(db, args, i);
    } else if (command == "search" || command == "filter" || command == "overview") {
      if (i + 1 != args.size()) {
        rc = Usage(("Der Unterbefehl " + command + " braucht genau ein Argument.").c_str());
      } else if (command == "search") {
        rc = RunSearch(db, messages, args[i]);
      } else if (command == "filter") {
        if (args[i].empty()) {
          rc = Usage("Leerer Filter.");
        } else {
          db.MarkByFilter(args[i]);
          for (const int s : view.SelectedIndices()) std::printf("%s\n", db.Songs(s).FileName.c_str());
        }
      } else {
        rc = RunOverview(db, args[i]);
      }
    } else {
      rc = Usage(("Unbekannter Unterbefehl: " + command).c_str());
    }
    db.SetSongListView(nullptr);
    return rc;
  } catch (const EMusicDatabaseAbort&) {
    db.SetSongListView(nullptr);
    return 1;
  } catch (...) {
    db.SetSongListView(nullptr);
    throw;
  }
}
