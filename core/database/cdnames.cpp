/*
 * Maps CD serial numbers to names kept in the database's CDNames list, where each line's object
 * holds the serial. CDNameRows reads that list into rows and counts songs per serial from their CD
 * keys. ApplyCDNames writes rows back by replacing the whole list. RenameCD reads the rows, edits
 * them or adds one for a serial that songs use but that has no name yet, then applies them.
 */
#include "core/database/cdnames.h"

#include <cstdio>
#include <map>

#include "core/database/musicdatabase.h"
#include "core/database/songkeys.h"
#include "platform/hexdigits.h"
#include "toolsapi/text.h"

std::string SerialText(std::uint32_t serial) {
  char text[16];
  // Pads with zeros to eight upper-case digits: serial 0x1A2B gives 00001A2B.
  std::snprintf(text, sizeof text, "%08X", serial);
  return text;
}

bool ParseSerialText(const std::string& text, std::uint32_t& serial) {
  const std::string t = Trim(text);
  std::uint64_t value = 0;
  // More than eight digits is rejected before parsing, so the value always fits 32 bits. Blanks
  // around the text are trimmed first.
  if (t.size() > 8 || !ParseHex(t, value)) return false;
  serial = static_cast<std::uint32_t>(value);
  return true;
}

std::vector<TCDNameRow> CDNameRows(const TMusicDatabase& db) {
  // Songs whose key is not a CD key, or whose serial cannot be read, are not counted.
  std::map<std::uint32_t, int> counts;
  for (int i = 0; i < db.Count(); ++i) {
    std::uint32_t serial = 0;
    const std::string& key = db.Songs(i).FileName;
    if (IsCDKey(key) && CDKeySerial(key, serial)) ++counts[serial];
  }
  std::vector<TCDNameRow> rows;
  const TDbStringList& names = db.CDNames();
  for (int i = 0; i < names.Count(); ++i) {
    TCDNameRow row;
    row.Name = names.Strings(i);
    row.Serial = static_cast<std::uint32_t>(names.Objects(i));
    const auto it = counts.find(row.Serial);
    row.Songs = it == counts.end() ? 0 : it->second;
    rows.push_back(std::move(row));
  }
  return rows;
}

void ApplyCDNames(TMusicDatabase& db, const std::vector<TCDNameRow>& rows) {
  TDbStringList& names = db.CDNames();
  // Rows not in the vector disappear from CDNames, and the order of rows becomes the list order.
  names.Clear();
  for (const auto& row : rows) {
    const std::string name = Trim(row.Name);
    names.Add(name.empty() ? SerialText(row.Serial) : name, row.Serial);
  }
}

bool RenameCD(TMusicDatabase& db, const std::string& keyOrSerial, const std::string& name) {
  std::uint32_t serial = 0;
  // A CD key yields its serial, and anything else is read as hex digits. Either failure returns
  // false.
  if (IsCDKey(keyOrSerial) ? !CDKeySerial(keyOrSerial, serial) : !ParseSerialText(keyOrSerial, serial)) return false;
  std::vector<TCDNameRow> rows = CDNameRows(db);
  bool found = false;
  for (auto& row : rows)
    if (row.Serial == serial) {
      row.Name = name;
      found = true;
    }
  if (!found) {
    // A CD of the database that has no name yet gets one.
    bool onCD = false;
    for (int i = 0; i < db.Count() && !onCD; ++i) {
      std::uint32_t s = 0;
      onCD = IsCDKey(db.Songs(i).FileName) && CDKeySerial(db.Songs(i).FileName, s) && s == serial;
    }
    // A serial that is neither named nor used by any song changes nothing.
    if (!onCD) return false;
    rows.push_back({name, serial, 0});
  }
  ApplyCDNames(db, rows);
  return true;
}

bool EditCDNames(TMusicDatabase& db) { return db.OnEditCDNames ? db.OnEditCDNames(db) : false; }
