// melvox-cli db: the music database from the command line.
//
//   db [--db DATEI] info | list [--sort K] [--sub-sort K] [--backwards] [--format MUSTER]
//      | search TEXT | filter TEXT | overview artists|albums|years|lengths|genres
//      | duplicates [--within-artists] [--json] [--marked KEY...]
//      | the filling commands of db_fill_command.cpp and the song commands of db_song_command.cpp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/commands.h"
#include "cli/db_cache_command.h"
#include "cli/db_fill_command.h"
#include "cli/db_song_command.h"
#include "core/database/writegroups.h"
#include "core/database/memoryviews.h"
#include "core/database/musicdatabase.h"
#include "core/database/namepattern.h"
#include "core/database/sortnames.h"
#include "metadata/genres.h"
#include "platform/filelock.h"
#include "platform/jsonreply.h"
#include "platform/loopruntime.h"
#include "cli/consolemessages.h"
#include "toolsapi/folders.h"

namespace {

// Used when no --db is given: appended to the data folder to form the database path.
constexpr const char* kDefaultDatabaseName = "Melvox3_Database.mxdb";

// Prints the reason and then the full synopsis to stderr.
int Usage(const char* why) {
  std::fprintf(stderr, "%s\nAufruf: melvox-cli db [--db DATEI] [--wait SEKUNDEN] [--yes|--no] [--answer=target|source|cancel] [--details] "
                       "[--open-report]\n  info | list [--sort SCHLÜSSEL] "
                       "[--sub-sort SCHLÜSSEL] [--backwards] [--format MUSTER] | search TEXT | filter TEXT | "
                       "overview artists|albums|years|lengths|genres\n"
                       "  | duplicates [--within-artists] [--json] [--marked KEY...]\n"
                       "  | add DATEI... | add-folder ORDNER [--no-subdirs] | update [--check-tags]\n"
                       "  | remove KEY... | remove-from-disk KEY... | ban KEY... | set-tag KEY NAME=WERT...\n"
                       "  | settings [NAME=WERT...] | check-length [--with-player] KEY...|--all\n"
                       "  | flag set|clear N KEY... | length KEY m:s | adjust-genre KEY...|--all [--ask] | copy ZIEL KEY...\n"
                       "  | cache add|remove KEY...|--all | cd-names [KEY=NAME...] | similar-artists\n"
                       "  | convert --to wav|mp3|wma [--bitrate N] [--rate HZ] [--channels N] KEY...|--all\n",
               why);
  // Always 2, so callers can write `return Usage(...)` to end with the usage exit code.
  return 2;
}

// One line per song: its key (file name), a tab, then the name pattern expanded with the song's
// tag fields.
void PrintSong(const TID3Tag& tag, const std::string& pattern) {
  std::printf("%s\t%s\n", tag.FileName.c_str(), ExpandNamePattern(pattern, tag).c_str());
}

int RunList(TMusicDatabase& db, const TArgs& args, std::size_t i) {
  std::string pattern = kDefaultNamePattern;
  db.BeginUpdate();  // one sort after all settings
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Checked before the branches so that `args[++i]` below never reads past the end.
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
  // The songs are listed only after EndUpdate, so Songs(s) is read in the order set by all the
  // options together.
  db.EndUpdate();
  for (int s = 0; s < db.Count(); ++s) PrintSong(db.Songs(s), pattern);
  return 0;
}

int RunSearch(TMusicDatabase& db, TFillMessages& messages, const std::string& text) {
  db.SetSearchText(text);
  db.SearchNext();
  int previous = -1;
  // Only ShowMessage honours quiet, so messages raised during the search stay off stdout while
  // errors still get through.
  messages.quiet = true;
  // SearchNext wraps around: the walk ends at the first hit that is not further down.
  while (db.LastSearchHit() > previous) {
    previous = db.LastSearchHit();
    PrintSong(db.Songs(previous), kDefaultNamePattern);
    db.SearchNext();
  }
  return 0;
}

// Prints one "caption TAB number" line per entry of the chosen overview list; an unknown name is a
// usage error.
int RunOverview(TMusicDatabase& db, const std::string& which) {
  const TOverviewList* list = nullptr;
  if (which == "artists") list = &db.Artists();
  else if (which == "albums") list = &db.Albums();
  else if (which == "years") list = &db.Years();
  else if (which == "lengths") list = &db.Lengths();
  else if (which == "genres") list = &db.Genres();
  else return Usage(("Unbekannte Übersicht: " + which).c_str());
  for (int i = 0; i < list->Count(); ++i) {
    // Genre entries are captioned by the main-genre name for their position; the other lists use
    // their own strings. The number is the value stored with each entry.
    const std::string caption = list == &db.Genres() ? MainGenreName(static_cast<unsigned>(i)) : list->Strings(i);
    std::printf("%s\t%lld\n", caption.c_str(), static_cast<long long>(list->Objects(i)));
  }
  return 0;
}

// The commands that change the database file. They hold its lock from loading
// to saving; `settings` writes only the settings file (locked on its own).
bool WritesDatabase(const std::string& command) {
  // check-length counts as a fill command and so takes the lock; the cache commands do not.
  return (IsFillCommand(command) && command != "settings") || IsSongCommand(command);
}

// Takes the database's lock for a writing command; false (after telling why) when
// another program holds it. `waitSeconds` < 0: no waiting.
bool LockDatabase(TFileLock& lock, const std::string& file, double waitSeconds) {
  std::error_code ec;
  // The folder is created first so the lock file beside the database can be made; a failure here
  // is not reported by this step.
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // Lock takes milliseconds, so --wait 2.5 becomes 2500; without --wait a single TryLock is made.
  const bool held = waitSeconds < 0 ? lock.TryLock() : lock.Lock(static_cast<std::int64_t>(waitSeconds * 1000));
  if (held) return true;
  // A non-empty Error means the lock file itself could not be created, as opposed to being held by
  // another program.
  if (!lock.Error().empty()) {
    std::fprintf(stderr, "Die Sperrdatei %s kann nicht angelegt werden (%s).\n", lock.FileName().c_str(),
                 lock.Error().c_str());
  } else {
    // A running manager is meant to take add, update, remove and set-tag from
    // here over the message bus; until it does, they are refused like any other.
    std::fprintf(stderr, "%s Der Befehl wurde nicht ausgeführt.%s\n", DatabaseInUseText(file, lock).c_str(),
                 waitSeconds < 0 ? " Mit --wait SEKUNDEN wartet melvox-cli, bis sie frei wird." : "");
  }
  return false;
}

// The duplicate rows: one tab-separated line per pair (the five columns, then
// both keys), or a JSON array.
int RunDuplicates(TMusicDatabase& db, TMemorySongListView& view, const TArgs& args, std::size_t i) {
  // Arguments that do not start with "--" are keys only after --marked; a key before it is
  // rejected as an unknown argument.
  bool within = false;
  bool json = false;
  bool marked = false;
  std::vector<std::string> keys;
  for (; i < args.size(); ++i) {
    if (args[i] == "--within-artists") within = true;
    else if (args[i] == "--json") json = true;
    else if (args[i] == "--marked") marked = true;
    else if (marked && args[i].rfind("--", 0) != 0) keys.push_back(args[i]);
    else return Usage(("Unbekanntes Argument: " + args[i]).c_str());
  }
  if (marked && keys.empty()) return Usage("--marked braucht mindestens einen Song.");
  // Each key selects its song in the view; one unknown key ends the command with exit code 1
  // before any search.
  for (const auto& key : keys) {
    const int index = db.IndexOfFile(key);
    if (index < 0) {
      std::fprintf(stderr, "Song nicht in der Datenbank: %s\n", key.c_str());
      return 1;
    }
    view.SetSelected(index, true);
  }
  const auto rows = db.SearchDuplicates(marked ? -2 : -1, within);
  // JSON layout: '[' first, then each object on its own line, indented two spaces, with a comma in
  // front of every object but the first.
  if (json) std::printf("[");
  bool first = true;
  for (const auto& r : rows) {
    if (json) {
      // Value is printed with six decimals; the tab-separated form below leaves it out.
      std::printf("%s\n  {\"similarity\": %s, \"value\": %.6f, \"title1\": %s, \"length1\": %s, "
                  "\"title2\": %s, \"length2\": %s, \"file1\": %s, \"file2\": %s}",
                  first ? "" : ",", JsonQuote(r.Similarity).c_str(), r.Value, JsonQuote(r.Title1).c_str(),
                  JsonQuote(r.Length1).c_str(), JsonQuote(r.Title2).c_str(), JsonQuote(r.Length2).c_str(),
                  JsonQuote(r.FileName1).c_str(), JsonQuote(r.FileName2).c_str());
    } else {
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", r.Similarity.c_str(), r.Title1.c_str(), r.Length1.c_str(),
                  r.Title2.c_str(), r.Length2.c_str(), r.FileName1.c_str(), r.FileName2.c_str());
    }
    first = false;
  }
  // An empty result prints "[]"; otherwise the closing bracket goes on a line of its own.
  if (json) std::printf("%s]\n", rows.empty() ? "" : "\n");
  return 0;
}

}  // namespace

// Parses the global flags, picks the database file, locks it for writing commands, loads or
// creates it and dispatches the subcommand. Returns 0, 1 (failure or lock refused) or 2 (usage).
int RunDbCommand(const TArgs& allArgs) {
  // Answers, report flags and --wait may stand anywhere.
  TArgs args;
  TConsoleAnswers answers = TConsoleAnswers::caAsk;
  int targetAnswer = TFillMessages::kAskTarget;
  TFillOptions fill;
  double waitSeconds = -1;
  // Global flags are consumed here wherever they appear; everything else goes to args in its
  // original order.
  for (std::size_t k = 0; k < allArgs.size(); ++k) {
    const std::string& a = allArgs[k];
    if (a == "--wait") {
      if (k + 1 >= allArgs.size()) return Usage("Wert fehlt nach --wait");
      const std::string& v = allArgs[++k];
      char* end = nullptr;
      waitSeconds = std::strtod(v.c_str(), &end);
      // Rejects empty text, trailing characters, negatives, NaN (which `!(waitSeconds >= 0)`
      // catches) and anything over one day (86400 s).
      if (v.empty() || *end != '\0' || !(waitSeconds >= 0) || waitSeconds > 86400)
        return Usage(("Ungültige Wartezeit: " + v).c_str());
    } else if (a == "--yes") answers = TConsoleAnswers::caYes;
    else if (a == "--no") answers = TConsoleAnswers::caNo;
    else if (a == "--details") fill.details = true;
    else if (a == "--open-report") fill.openReport = true;
    else if (a.rfind("--answer=", 0) == 0) {
      // 9 is the length of "--answer=".
      const std::string v = a.substr(9);
      // These become the answer TFillMessages gives to the "target exists" question; without
      // --answer it stays kAskTarget and the console asks.
      if (v == "target") targetAnswer = 0;
      else if (v == "source") targetAnswer = 1;
      else if (v == "cancel") targetAnswer = kExtMessageCancelled;
      else return Usage(("Unbekannte Antwort: " + v).c_str());
    } else {
      args.push_back(a);
    }
  }
  std::string file;
  std::size_t i = 0;
  // --db is recognised only as the first remaining argument; since global flags were removed
  // above, `db --yes --db x.mxdb list` still works.
  if (i + 1 < args.size() && args[i] == "--db") {
    file = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) return Usage("Kein Unterbefehl angegeben.");
  const std::string command = args[i++];
  if (file.empty()) file = GetDataDir() + kDefaultDatabaseName;
  fill.databaseFile = file;
  const bool filling = IsFillCommand(command);

  TLoopRuntime runtime;
  TFillMessages messages(answers, targetAnswer, fill.details);
  TMusicDatabase db(nullptr, runtime, messages);
  // Asynchronous is a stored setting: `settings` keeps the stored value.
  if (command != "settings") db.SetAsynchronous(false);
  TFileLock lock(TFileLock::LockFileFor(file), "melvox-cli");
  // Read-only commands skip the lock; a refused lock ends the run with 1 before anything is read
  // or repaired.
  if (WritesDatabase(command) && !LockDatabase(lock, file, waitSeconds)) return 1;
  // What an earlier run left half-written is repaired before the database is read.
  if (const std::string line = RecoverUnfinishedWrites(file); !line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  // The view is declared after db and is therefore destroyed first; every exit below detaches it
  // so db never keeps a pointer to a dead view.
  TMemorySongListView view;
  db.SetSongListView(&view);
  try {
    std::error_code ec;
    // The filling commands start a new database where none exists yet.
    if (filling && !std::filesystem::exists(file, ec)) {
      db.SetFileName(file);
      db.TakeFileIdentity();
    } else if (!db.LoadFromFile(file)) {
      db.SetSongListView(nullptr);
      return 1;
    }
    int rc = 0;
    if (filling) {
      // The subcommand gets only the arguments after its own name.
      rc = RunFillCommand(db, view, fill, command, TArgs(args.begin() + static_cast<long>(i), args.end()));
      // A 2 from the subcommand is turned into the usage text; the exit code stays 2.
      if (rc == 2) rc = Usage(("Falsche Argumente für " + command).c_str());
    } else if (IsSongCommand(command)) {
      rc = RunSongCommand(db, view, file, command, TArgs(args.begin() + static_cast<long>(i), args.end()));
      if (rc == 2) rc = Usage(("Falsche Argumente für " + command).c_str());
    } else if (command == "info") {
      const auto v = db.FileVersion();
      std::printf("Songs: %d\nArtists: %d\nAlben: %d\nDateiversion: %d.%d\n", db.Count(), db.Artists().Count(),
                  db.Albums().Count(), v.Major, v.Minor);
    } else if (command == "duplicates") {
      // Duplicates, list and search get the whole argument list and the index after the command,
      // and parse from there.
      rc = RunDuplicates(db, view, args, i);
    } else if (command == "list") {
      rc = RunList(db, args, i);
    } else if (command == "search" || command == "filter" || command == "overview") {
      // search, filter and overview take exactly one argument each.
      if (i + 1 != args.size()) {
        rc = Usage(("Der Unterbefehl " + command + " braucht genau ein Argument.").c_str());
      } else if (command == "search") {
        rc = RunSearch(db, messages, args[i]);
      } else if (command == "filter") {
        if (args[i].empty()) {
          rc = Usage("Leerer Filter.");
        } else {
          // The filter's matches become the view's selection, which is then printed one key per
          // line.
          db.MarkByFilter(args[i]);
          for (const int s : view.SelectedIndices()) std::printf("%s\n", db.Songs(s).FileName.c_str());
        }
      } else {
        rc = RunOverview(db, args[i]);
      }
    } else if (IsCacheCommand(command)) {
      rc = RunCacheCommand(db, command, TArgs(args.begin() + static_cast<long>(i), args.end()));
      if (rc == 2) rc = Usage(("Falsche Argumente für " + command).c_str());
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
    // Any other exception is passed on, after the view is detached.
    throw;
  }
}
