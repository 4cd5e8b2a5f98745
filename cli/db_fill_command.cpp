// melvox-cli db: the commands that fill and tidy the collection.
//
//   add DATEI... | add-folder ORDNER [--no-subdirs] | update [--check-tags]
//   remove KEY... | remove-from-disk KEY... | ban KEY...
//   set-tag KEY NAME=WERT... | settings [NAME=WERT...]
// Flags: --yes / --no (questions), --answer=target|source|cancel (an existing
// target), --details (print the report file), --open-report (open it on the desktop).

#include "cli/db_fill_command.h"
#include "cli/db_song_command.h"
#include "cli/songfile.h"
#include "platform/filerecovery.h"
#include "platform/filesync.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <filesystem>
#include <map>
#include <set>

#include "core/database/databasesettings.h"
#include "core/playback/playsound.h"
#include "core/database/songkeys.h"
#include "metadata/id3tagfields.h"
#include "cli/consolemessages.h"
#include "platform/shell.h"
#include "toolsapi/changedfile.h"
#include "toolsapi/paths.h"
#include "toolsapi/rwreg.h"

namespace {

// The kind decides how `settings` parses a new value for a name.
enum class TValueKind { vkInt, vkBool, vkString, vkUnsigned };

// The database's values that `settings` shows and changes.
const std::map<std::string, TValueKind>& SettingKinds() {
  using namespace dbsettings;
  // Fixed names only; numbered names are recognised by their prefix in KindOf.
  static const std::map<std::string, TValueKind> kinds = {
      {kAutoSave, TValueKind::vkInt},          {kCompression, TValueKind::vkInt},
      {kAsynchronous, TValueKind::vkBool},     {kAutoDelBannedFiles, TValueKind::vkBool},
      {kSortType, TValueKind::vkInt},          {kSubSortType, TValueKind::vkInt},
      {kSortBackwards, TValueKind::vkBool},    {kMoveMP3sAfterGenreChange, TValueKind::vkBool},
      {kMP3MoveRootDir, TValueKind::vkString}, {kMP3NamePattern, TValueKind::vkString},
      {kUseWinAmpForLenCheck, TValueKind::vkBool}, {kFollowFocus, TValueKind::vkBool},
      {kRenameAndMoveMP3s, TValueKind::vkBool}, {kLastMusicFormat, TValueKind::vkInt},
  };
  return kinds;
}

bool KindOf(const std::string& name, TValueKind& kind) {
  const auto it = SettingKinds().find(name);
  if (it != SettingKinds().end()) {
    kind = it->second;
    return true;
  }
  // True for the prefix followed by one or more digits and nothing else: with prefix "P", "P12"
  // matches, while "P" and "P1a" do not.
  const auto numbered = [&](const char* prefix) {
    const std::string p(prefix);
    return name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
           name.find_first_not_of("0123456789", p.size()) == std::string::npos;
  };
  if (numbered(dbsettings::kMP3MoveSubDirsPrefix) || numbered(dbsettings::kCDNamePrefix)) {
    kind = TValueKind::vkString;
    return true;
  }
  if (numbered(dbsettings::kCDSerialNrPrefix)) {
    kind = TValueKind::vkUnsigned;
    return true;
  }
  return false;
}

// Only these six spellings are accepted, in exactly this case; "True" or "yes" fail.
bool ParseBool(const std::string& v, bool& out) {
  if (v == "1" || v == "true" || v == "ja") out = true;
  else if (v == "0" || v == "false" || v == "nein") out = false;
  else return false;
  return true;
}

std::string ShowValue(const TRWReg& reg, const std::string& name) {
  std::string s;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  bool b = false;
  TRegBinary bin;
  TValueKind kind;
  // Reads are tried in order: string, bool (only for names known as bool), signed, unsigned,
  // binary. A known bool is tried before the integer reads, so it prints as true/false.
  if (reg.R(name, s)) return s;
  if (KindOf(name, kind) && kind == TValueKind::vkBool && reg.R(name, b)) return b ? "true" : "false";
  if (reg.R(name, i)) return std::to_string(i);
  if (reg.R(name, u)) return std::to_string(u);
  // Binary values print as uppercase hex, two digits per byte: the bytes 0x0A 0xFF give "0AFF".
  if (reg.R(name, bin)) {
    std::string hex;
    for (auto byte : bin) {
      char d[3];
      std::snprintf(d, sizeof d, "%02X", byte);
      hex += d;
    }
    return hex;
  }
  // A value that none of the reads can take shows as empty text.
  return "";
}

// Without arguments, prints every stored setting; with NAME=WERT pairs, writes each with its
// kind's parsing and prints the result. Exit code 2 for an unknown name or a bad value.
int RunSettings(TMusicDatabase& db, const TArgs& rest) {
  TRWReg reg(kMelvoxSettingsKey);
  db.ReadOptionsFromReg(reg);
  if (!rest.empty()) {
    // Complete numbered lists first, so that one changed line does not leave a gap.
    db.WriteOptionsToReg(reg);
    for (const auto& a : rest) {
      const std::size_t eq = a.find('=');
      TValueKind kind;
      // Without '=', substr(0, npos) is the whole argument, so the message shows it in full.
      if (eq == std::string::npos || !KindOf(a.substr(0, eq), kind)) {
        std::fprintf(stderr, "Unbekannte Einstellung: %s\n", a.substr(0, eq).c_str());
        return 2;
      }
      const std::string name = a.substr(0, eq), value = a.substr(eq + 1);
      try {
        switch (kind) {
          case TValueKind::vkString: reg.W(name, value); break;
          case TValueKind::vkBool: {
            bool b;
            if (!ParseBool(value, b)) throw std::invalid_argument(value);
            reg.W(name, b);
            break;
          }
          case TValueKind::vkInt: {
            std::size_t used = 0;
            // "12x" leaves used at 2, not 3, and is rejected, as is 3000000000, which is above
            // INT32_MAX.
            const long long n = std::stoll(value, &used);
            if (used != value.size() || n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument(value);
            reg.W(name, static_cast<std::int32_t>(n));
            break;
          }
          case TValueKind::vkUnsigned: {
            std::size_t used = 0;
            // Base 0 also accepts "0x1F" as hex and a leading 0 as octal.
            const unsigned long long n = std::stoull(value, &used, 0);
            // value is not empty here because stoull throws on empty text; the '-' test rejects
            // every negative spelling, such as "-0", which stoull would accept.
            if (used != value.size() || n > UINT32_MAX || value.front() == '-') throw std::invalid_argument(value);
            reg.W(name, static_cast<std::uint32_t>(n));
            break;
          }
        }
      } catch (const std::logic_error&) {
        std::fprintf(stderr, "Ungültiger Wert für %s: %s\n", name.c_str(), value.c_str());
        return 2;
      }
    }
    // Read back through the database, so that its rules apply.
    db.ReadOptionsFromReg(reg);
  }
  // Saved in the database's form: every value present, stale numbered ones gone.
  db.WriteOptionsToReg(reg);
  for (const auto& name : reg.ValueNames()) std::printf("%s=%s\n", name.c_str(), ShowValue(reg, name).c_str());
  return 0;
}

// A report file that cannot be opened prints nothing.
void PrintReportFile(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) std::printf("%s\n", line.c_str());
}

}  // namespace

TFillMessages::TFillMessages(TConsoleAnswers answers, int targetAnswer, bool details)
    : console_(answers), targetAnswer_(targetAnswer), details_(details) {}

int TFillMessages::ExtMessage(const std::string& text, const std::string& caption,
                              const std::vector<std::string>& buttons, bool withCancel) {
  // A database changed behind our back is never replaced from here: the state
  // goes to a copy, which RunFillCommand names.
  if (!buttons.empty() && buttons[0] == kKeepAsCopyButton) return 0;
  // The report box: its text is printed, and the answer is 1 (the details button) only with
  // --details, otherwise 0.
  if (buttons.size() == 2 && buttons[1] == kReportDetailsButton) {
    std::printf("%s\n", text.c_str());
    return details_ ? 1 : 0;
  }
  // The "target exists" question is answered from --answer without asking; its text goes to stderr
  // so stdout holds only results.
  if (targetAnswer_ != kAskTarget && buttons.size() == 2 && buttons[0] == "Ziel löschen") {
    std::fprintf(stderr, "%s\n", text.c_str());
    return targetAnswer_;
  }
  // Everything else is answered by the console with the --yes/--no setting.
  return console_.ExtMessage(text, caption, buttons, withCancel);
}

bool IsFillCommand(const std::string& command) {
  return command == "add" || command == "add-folder" || command == "update" || command == "remove" ||
         command == "remove-from-disk" || command == "ban" || command == "set-tag" || command == "settings" ||
         command == "check-length";
}

// Runs one filling command, then saves the database if it changed and stores the options if the CD
// names changed. Returns 0, 1 (a failed file, key or save to a copy) or 2 (usage).
int RunFillCommand(TMusicDatabase& db, TMemorySongListView& view, const TFillOptions& options,
                   const std::string& command, const TArgs& rest) {
  // The ban list lives in the database's folder.
  const std::string bannFile = ExtractFileDir(options.databaseFile) + kBannListFileName;
  // settings returns before the ban list and stored options are loaded; it works on the settings
  // alone.
  if (command == "settings") return RunSettings(db, rest);

  db.ReadOptionsFromReg(kMelvoxSettingsKey);
  db.SetAsynchronous(false);
  db.LoadBannList(bannFile);
  // The change count is taken now and compared at the end, so the options are written only when
  // the command changed the CD names.
  const std::uint64_t cdNames = db.CDNames().ChangeCount();
  db.OnOpenReport = [&options](const std::string& file) {
    if (options.details) PrintReportFile(file);
    if (options.openReport) OpenWithDefaultProgram(file);
  };
  int rc = 0;
  if (command == "add") {
    if (rest.empty()) return 2;
    std::vector<std::string> files;
    for (const auto& f : rest) {
      // Relative paths are made absolute from the current folder; paths starting with '/' or ':'
      // (media keys) are kept as given.
      const std::string file =
          f.empty() || f.front() == '/' || f.front() == ':' ? f : BSA(std::filesystem::current_path().string()) + f;
      // A song on a medium is found by its key; a local file has to be one that can be read.
      if (file.empty() || file.front() != ':') {
        // An unreadable file sets exit code 1 but does not stop the other files from being added.
        if (!CheckSongFile(file, f)) {
          rc = 1;
          continue;
        }
        TidyFolder(FolderOfPath(file));
      }
      files.push_back(file);
    }
    if (!files.empty()) db.AddFiles(&files);
  } else if (command == "add-folder") {
    std::string folder;
    bool subdirs = true;
    // One folder, with --no-subdirs allowed before or after it; a second folder is a usage error.
    for (const auto& a : rest) {
      if (a == "--no-subdirs") subdirs = false;
      else if (folder.empty()) folder = a;
      else return 2;
    }
    if (folder.empty()) return 2;
    db.AddFolder(folder, subdirs);
  } else if (command == "update") {
    bool checkTags = false;
    for (const auto& a : rest) {
      if (a == "--check-tags") checkTags = true;
      else return 2;
    }
    db.UpdateDatabase(checkTags);
  } else if (command == "remove" || command == "remove-from-disk" || command == "ban") {
    if (rest.empty()) return 2;
    // If any key cannot be marked the command ends with 1 and nothing is removed.
    if (!MarkKeys(db, view, rest)) return 1;
    const int before = db.Count();
    if (command == "ban") db.RemoveMarkedAndBan();
    else db.RemoveMarked(command == "remove-from-disk");
    // The count is the drop in Count(), so songs that were not removed are not counted.
    std::printf("%d Song(s) entfernt.\n", before - db.Count());
    if (command == "ban") db.SaveBannList(bannFile);
  } else if (command == "check-length") {
    // --with-player measures with a separate outside player; otherwise the
    // headers are read and a file no engine opens is copied aside.
    bool all = false;
    TArgs keys;
    for (const auto& a : rest) {
      // --with-player changes the database's setting itself rather than a local flag.
      if (a == "--with-player") db.SetUseWinAmpForLenCheck(true);
      else if (a == "--all") all = true;
      else keys.push_back(a);
    }
    // Exactly one of --all or keys: neither gives false == false, both give true == true, and
    // either case is a usage error.
    if (all == !keys.empty()) return 2;
    // The player is attached to the database for the check and detached again before the count is
    // printed.
    TPlaySound player(nullptr, db.Runtime(), db.Messages());
    player.SetMusicDatabase(&db);
    for (const auto& key : keys) {
      if (db.IndexOfFile(key) < 0) {
        std::fprintf(stderr, "Kann den Eintrag %s nicht (mehr) finden.\n", key.c_str());
        return 1;
      }
    }
    const int checked = all ? db.CheckLengthAndFormat(-1) : db.CheckLengthAndFormatOf(keys);
    player.SetMusicDatabase(nullptr);
    std::printf("%d Song(s) überprüft.\n", checked);
  } else if (command == "set-tag") {
    if (rest.size() < 2) return 2;
    const int index = db.IndexOfFile(rest[0]);
    if (index < 0) {
      std::fprintf(stderr, "Kann den Eintrag %s nicht (mehr) finden.\n", rest[0].c_str());
      return 1;
    }
    // A copy of the tag is edited; the database changes only through UpdateMP3 below.
    TID3Tag tag = db.Songs(index);
    for (std::size_t i = 1; i < rest.size(); ++i) {
      const std::size_t eq = rest[i].find('=');
      const std::string name = rest[i].substr(0, eq);
      // The key (FileName) cannot be set this way; an unknown field or a value the field rejects
      // is a usage error.
      if (eq == std::string::npos || name == "FileName" ||
          SetID3TagField(tag, name, rest[i].substr(eq + 1)) != TFieldSetResult::Ok) {
        std::fprintf(stderr, "Ungültige Angabe: %s\n", rest[i].c_str());
        return 2;
      }
    }
    // The keys of all other songs are noted before the update, so afterwards the one key not among
    // them belongs to the edited song.
    std::set<std::string> others;
    for (int i = 0; i < db.Count(); ++i)
      if (i != index) others.insert(db.Songs(i).FileName);
    db.UpdateMP3(rest[0], index, true, tag);
    // The song's key afterwards (renamed or moved as the settings say).
    for (int i = 0; i < db.Count(); ++i)
      if (others.count(db.Songs(i).FileName) == 0) std::printf("%s\n", db.Songs(i).FileName.c_str());
  }
  // Saved only if the command changed something; the lock taken by the caller is still held here.
  if (db.Modified()) {
    db.SaveToFile(options.databaseFile);
    if (db.LastSaveWentToCopy()) {
      std::fprintf(stderr,
                   "Die Datenbank %s wurde inzwischen von einem anderen Programm geändert und bleibt, wie sie ist. "
                   "Der Stand nach diesem Befehl steht in %s.\n",
                   options.databaseFile.c_str(), db.LastSideCopy().c_str());
      // Exit code 1 even though the changes are kept in the copy.
      rc = 1;
    }
  }
  // CD names are stored with the options, so a command that changed them writes the options back.
  if (db.CDNames().ChangeCount() != cdNames) db.WriteOptionsToReg(kMelvoxSettingsKey);
  return rc;
}
