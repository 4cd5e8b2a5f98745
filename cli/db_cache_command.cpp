/*
 * Runs the cache, cd-names and similar-artists subcommands on a database the caller has already
 * loaded. RunCacheCommand first reads the stored options and switches the database to synchronous
 * work, then hands over to RunCache (caches or uncaches songs by key or all at once), RunCDNames
 * (lists or renames the CDs, then stores the options) or the similar-artists search, which prints
 * the file it produced. Exit codes are 0 for success, 1 for a failure and 2 for bad arguments,
 * which the caller turns into the usage text.
 */
#include "cli/db_cache_command.h"

#include <cstdio>

#include "core/database/cdnames.h"
#include "core/database/databasesettings.h"
#include "core/database/similarartists.h"

bool IsCacheCommand(const std::string& command) {
  return command == "cache" || command == "cd-names" || command == "similar-artists";
}

namespace {

// cache add|remove KEY...|--all
int RunCache(TMusicDatabase& db, const TArgs& rest) {
  // A verb and at least one key or --all are needed; anything else is a usage error (2).
  if (rest.size() < 2 || (rest[0] != "add" && rest[0] != "remove")) return 2;
  const bool remove = rest[0] == "remove";
  // --all counts only as the sole argument after the verb: `cache add --all x` looks up "--all" as
  // a key below.
  const bool all = rest.size() == 2 && rest[1] == "--all";
  int treated = 0;
  if (all) {
    treated = db.CacheSongs(remove, kSelectAll);
  } else {
    // Every key is looked up before any song is treated, so one unknown key leaves the cache
    // untouched.
    for (std::size_t i = 1; i < rest.size(); ++i)
      if (db.IndexOfFile(rest[i]) < 0) {
        std::fprintf(stderr, "Kann den Eintrag %s nicht (mehr) finden.\n", rest[i].c_str());
        return 1;
      }
    // Stops early once cancellation was requested; the printed count then covers only the songs
    // done so far.
    for (std::size_t i = 1; i < rest.size() && !db.CancelRequested(); ++i)
      treated += db.CacheSongs(remove, db.IndexOfFile(rest[i]));
  }
  std::printf(remove ? "%d Zwischenspeicherung(en) entfernt.\n" : "%d Song(s) zwischengespeichert.\n", treated);
  return 0;
}

// cd-names [KEY=NAME...]: without arguments the list "serial TAB songs TAB name".
int RunCDNames(TMusicDatabase& db, const TArgs& rest) {
  if (rest.empty()) {
    // Every CD of the database has a name (its digits when none was given).
    for (int i = 0; i < db.Count(); ++i) db.DisplayPath(db.Songs(i).FileName);
    for (const auto& row : CDNameRows(db))
      std::printf("%s\t%d\t%s\n", SerialText(row.Serial).c_str(), row.Songs, row.Name.c_str());
  } else {
    for (const auto& a : rest) {
      const std::size_t eq = a.find('=');
      // A missing '=' or an empty key ("=NAME") is a usage error; an empty name after '=' is
      // passed on to RenameCD.
      if (eq == std::string::npos || eq == 0) return 2;
      if (!RenameCD(db, a.substr(0, eq), a.substr(eq + 1))) {
        std::fprintf(stderr, "Keine CD der Datenbank: %s\n", a.substr(0, eq).c_str());
        return 1;
      }
    }
  }
  // Reached after a listing as well as after renames, so the CD names are stored with the options
  // in both cases.
  db.WriteOptionsToReg(kMelvoxSettingsKey);
  return 0;
}

}  // namespace

int RunCacheCommand(TMusicDatabase& db, const std::string& command, const TArgs& rest) {
  db.ReadOptionsFromReg(kMelvoxSettingsKey);
  db.SetAsynchronous(false);
  if (command == "cache") return RunCache(db, rest);
  if (command == "cd-names") return RunCDNames(db, rest);
  // similar-artists takes no arguments.
  if (!rest.empty()) return 2;
  // The command line prints the file instead of opening it.
  const std::string file = SearchSimilarArtists(db, [](const std::string&) { return true; });
  // An empty file name means the search produced nothing; exit code 1.
  if (file.empty()) return 1;
  std::printf("%s\n", file.c_str());
  return 0;
}
