// melvox-cli db: the song commands of the database menu without a window.
//
//   flag set|clear N KEY...         N = 1 Gebrannt, 2 Beschädigt, 4 Korrekte Länge, 8 Remixed
//   length KEY m:s                  the length by hand (flag 4 is set)
//   adjust-genre KEY...|--all [--ask]
//   copy ZIEL KEY...                an existing file is replaced after --yes (or the answer on a terminal)
//   convert --to wav|mp3|wma [--bitrate N] [--rate HZ] [--channels N] KEY...|--all

#include "cli/db_song_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/database/bulkcommands.h"
#include "core/database/databasesettings.h"
#include "encoding/songconversion.h"
#include "toolsapi/paths.h"

namespace {

// Accepts only one to six decimal digits, so the stoi below cannot overflow: the largest accepted
// value is 999999. Empty text, signs and spaces are refused.
bool ParseSetting(const std::string& text, std::int32_t& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return true;
}

// convert --to wav|mp3|wma [--bitrate N] [--rate HZ] [--channels N] KEY…|--all
int RunConvert(TMusicDatabase& db, TMemorySongListView& view, const TArgs& rest) {
  // Options may come in any order, and each encoder value goes straight into both the MP3 and the
  // WMA settings of the database, so a repeated option overwrites the earlier one. Every return of
  // 2 in this loop is a usage error.
  TSongConversion conversion(db, db.Messages());
  bool all = false;
  TArgs keys;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    std::int32_t value = 0;
    if (a == "--all") {
      all = true;
    } else if (a == "--to" && i + 1 < rest.size()) {
      const std::string& to = rest[++i];
      // An unknown format name leaves mfNone and ends the command at once with code 2.
      conversion.Format = to == "wav" ? mfWave : to == "mp3" ? mfMP3 : to == "wma" ? mfWMA : mfNone;
      if (conversion.Format == mfNone) return 2;
    } else if ((a == "--bitrate" || a == "--rate" || a == "--channels") && i + 1 < rest.size()) {
      if (!ParseSetting(rest[++i], value)) return 2;
      if (a == "--bitrate") {
        db.MP3EncoderSettings.Bitrate = value;
        // The WMA fields are narrower, so values are clamped: --bitrate 128 stays 128, and
        // --bitrate 999999 becomes 65534.
        db.WMAEncoderSettings.Bitrate = static_cast<std::uint16_t>(std::min(value, 65534));
      } else if (a == "--rate") {
        db.MP3EncoderSettings.SampleRate = value;
        // The WMA rate is kept in kHz: --rate 44100 gives 44, and anything from 256000 upward is
        // clamped to 255.
        db.WMAEncoderSettings.SampleRateKHz = static_cast<std::uint8_t>(std::min(value / 1000, 255));
      } else {
        db.MP3EncoderSettings.Channels = value;
        db.WMAEncoderSettings.Channels = static_cast<std::uint8_t>(std::min(value, 255));
      }
    } else if (!a.empty() && a[0] == '-') {
      return 2;
    } else {
      keys.push_back(a);
    }
  }
  // Exactly one of --all and a key list is required, so giving both or neither returns 2. A
  // missing --to also returns 2.
  if (conversion.Format == mfNone || all == !keys.empty()) return 2;
  // With --all the key list is empty, so MarkKeys only clears the selection, and ConvertSongs uses
  // kSelectAll instead of the marks.
  if (!MarkKeys(db, view, keys)) return 1;
  try {
    const int converted = conversion.ConvertSongs(all ? kSelectAll : kSelectMarked);
    std::printf("%d Song(s) konvertiert.\n", converted);
    if (!conversion.StopReason().empty()) std::fprintf(stderr, "%s\n", conversion.StopReason().c_str());
    // Returns 0 only when every requested song was converted. With --all the target is the whole
    // database count, so a single stopped or skipped song yields 1.
    return converted == static_cast<int>(all ? db.Count() : keys.size()) ? 0 : 1;
  } catch (const ESongConversion& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const EMp3Encoder& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

int RunFlag(TMusicDatabase& db, TMemorySongListView& view, const TArgs& rest) {
  // Needs the verb set or clear, the flag number, and at least one key.
  if (rest.size() < 3 || (rest[0] != "set" && rest[0] != "clear")) return 2;
  const std::string& n = rest[1];
  // Only the four single flag values are accepted. A combined value such as 3 is refused, so each
  // call sets or clears exactly one flag.
  if (n != "1" && n != "2" && n != "4" && n != "8") {
    std::fprintf(stderr, "Ungültiges Flag: %s (1, 2, 4 oder 8)\n", n.c_str());
    return 2;
  }
  const TArgs keys(rest.begin() + 2, rest.end());
  if (!MarkKeys(db, view, keys)) return 1;
  // n has been checked to be one of four digits, so stoul cannot throw here.
  const auto flag = static_cast<std::uint32_t>(std::stoul(n));
  // The printed count is whatever SetFlag or RemoveFlag report for the marked songs. The exit code
  // stays 0 even when that count is zero.
  const int changed = rest[0] == "set" ? db.SetFlag(kSelectMarked, flag) : db.RemoveFlag(kSelectMarked, flag);
  std::printf("%d Song(s) geändert.\n", changed);
  return 0;
}

int RunLength(TMusicDatabase& db, TMemorySongListView& view, const TArgs& rest) {
  if (rest.size() != 2) return 2;
  // The length is checked before any song is marked, so a bad length returns 1 without changing
  // the selection.
  const auto seconds = ParseManualLength(rest[1]);
  if (!seconds) {
    std::fprintf(stderr, "Ungültige Länge: %s (erwartet Minuten:Sekunden)\n", rest[1].c_str());
    return 1;
  }
  if (!MarkKeys(db, view, {rest[0]})) return 1;
  db.SetLength(kSelectMarked, *seconds);
  // Prints the stored seconds back as m:ss; for example, 185 prints as "3:05".
  std::printf("Länge %d:%02d gesetzt.\n", *seconds / 60, *seconds % 60);
  return 0;
}

int RunAdjustGenre(TMusicDatabase& db, TMemorySongListView& view, const TArgs& rest) {
  bool all = false;
  bool ask = false;
  TArgs keys;
  for (const auto& a : rest) {
    if (a == "--all") all = true;
    else if (a == "--ask") ask = true;
    else keys.push_back(a);
  }
  // The same either-or rule as convert applies. Any word other than --all and --ask counts as a
  // key.
  if (all == !keys.empty()) return 2;
  if (!MarkKeys(db, view, keys)) return 1;
  const int changed = db.AdjustGenre(all ? kSelectAll : kSelectMarked, ask);
  std::printf("%d Song(s) geändert.\n", changed);
  // Songs left without a genre were named by the error messages.
  int without = 0;
  // After the adjustment, each considered song whose MainGenre is still 0 is counted. A single
  // such song makes the exit code 1, although the changes are still saved.
  if (all) {
    for (int i = 0; i < db.Count(); ++i) without += db.Songs(i).MainGenre == 0 ? 1 : 0;
  } else {
    for (const auto& key : keys) {
      // MarkKeys has already found every key, so the index is expected to be valid; the check
      // still guards against a failed lookup.
      const int index = db.IndexOfFile(key);
      without += index >= 0 && db.Songs(index).MainGenre == 0 ? 1 : 0;
    }
  }
  return without == 0 ? 0 : 1;
}

int RunCopy(TMusicDatabase& db, TMemorySongListView& view, const TArgs& rest) {
  if (rest.size() < 2) return 2;
  std::string target = rest[0];
  if (target.empty()) return 2;
  // A target not starting with "/" is taken as relative and is prefixed with BSA applied to the
  // current working directory.
  if (target.front() != '/') target = BSA(std::filesystem::current_path().string()) + target;
  const TArgs keys(rest.begin() + 1, rest.end());
  if (!MarkKeys(db, view, keys)) return 1;
  const int copied = db.CopyMarkedTo(target);
  std::printf("%d Song(s) kopiert.\n", copied);
  // Returns 0 only when each key produced one copy; otherwise the shortfall is reported as "k von
  // n".
  if (copied == static_cast<int>(keys.size())) return 0;
  std::fprintf(stderr, "%d von %zu Song(s) nicht kopiert.\n", static_cast<int>(keys.size()) - copied, keys.size());
  return 1;
}

}  // namespace

bool MarkKeys(TMusicDatabase& db, TMemorySongListView& view, const TArgs& keys) {
  // Every row is cleared first, so marks left by earlier work never add to the keys given here.
  for (int i = 0; i < db.Count(); ++i) view.SetSelected(i, false);
  for (const auto& key : keys) {
    const int index = db.IndexOfFile(key);
    // Stops at the first unknown key and returns false. Keys before it stay marked, but every
    // caller in this file then returns 1 without acting on them.
    if (index < 0) {
      std::fprintf(stderr, "Kann den Eintrag %s nicht (mehr) finden.\n", key.c_str());
      return false;
    }
    view.SetSelected(index, true);
  }
  return true;
}

bool IsSongCommand(const std::string& command) {
  // Lists the same five names that RunSongCommand dispatches below.
  return command == "flag" || command == "length" || command == "adjust-genre" || command == "copy" ||
         command == "convert";
}

int RunSongCommand(TMusicDatabase& db, TMemorySongListView& view, const std::string& databaseFile,
                   const std::string& command, const TArgs& rest) {
  // Renaming and moving after a change follow the stored settings.
  db.ReadOptionsFromReg(kMelvoxSettingsKey);
  db.SetAsynchronous(false);
  // rc starts at 2, so a name missing from the chain below counts as a usage error.
  int rc = 2;
  if (command == "flag") rc = RunFlag(db, view, rest);
  else if (command == "length") rc = RunLength(db, view, rest);
  else if (command == "adjust-genre") rc = RunAdjustGenre(db, view, rest);
  else if (command == "copy") rc = RunCopy(db, view, rest);
  else if (command == "convert") rc = RunConvert(db, view, rest);
  // Saving is skipped after a usage error or when nothing changed. A result of 1 still saves
  // whatever the command changed before it failed.
  if (rc != 2 && db.Modified()) {
    db.SaveToFile(databaseFile);
    // When the database file was changed on disk in the meantime, the state is written to a side
    // copy instead. The command then says where it went and returns 1, even if it succeeded.
    if (db.LastSaveWentToCopy()) {
      std::fprintf(stderr,
                   "Die Datenbank %s wurde inzwischen von einem anderen Programm geändert und bleibt, wie sie ist. "
                   "Der Stand nach diesem Befehl steht in %s.\n",
                   databaseFile.c_str(), db.LastSideCopy().c_str());
      rc = 1;
    }
  }
  return rc;
}
