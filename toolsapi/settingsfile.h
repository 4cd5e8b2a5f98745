#pragma once
// The settings file format behind TRWReg: one key per file, INI style with
// typed values. UTF-8 text, one value per line:
//
//   ; a comment (also "#")
//   [\Software\Zub\Melvox3]          the key the file belongs to (informational)
//   AutoSave=int:60000               signed 64-bit decimal
//   CDSerialNr0=uint:3735928559      unsigned 64-bit decimal
//   Scan=bool:true                   true or false
//   MP3MoveRootDir=str:/home/u/Musik/
//   WAVEncoderSettings=hex:44ac0000100000000200000000
//
// Names and str values escape "\" as "\\", line feed "\n", carriage return "\r",
// tab "\t", "=" in names "\=", and other control bytes (and a leading or trailing
// space) as "\xHH"; any other UTF-8 stays as it is. A line that does not parse is
// skipped and counted; it is kept verbatim when the file is written again, so a
// value of a newer program version survives. Later lines win over earlier ones.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using TRegBinary = std::vector<std::uint8_t>;
using TRegValue = std::variant<std::string, std::int64_t, std::uint64_t, bool, TRegBinary>;

// A larger file is not read (a settings file is a few kilobytes).
constexpr std::size_t kMaxSettingsFileSize = 16u * 1024 * 1024;
// Values beyond this count are skipped as bad lines.
constexpr std::size_t kMaxSettingsValues = 100000;

struct TSettingsStatus {
  std::size_t badLines = 0;       // lines skipped
  std::size_t firstBadLine = 0;   // 1-based number of the first one, 0 when none
  bool tooLarge = false;          // the file exceeded kMaxSettingsFileSize and was not read
  bool Ok() const { return badLines == 0 && !tooLarge; }
};

struct TSettingsContent {
  std::string key;                          // from the [key] line, if any
  std::map<std::string, TRegValue> values;
  std::vector<std::string> keptLines;       // bad lines, kept for writing back
  TSettingsStatus status;
};

TSettingsContent ParseSettings(std::string_view text);
std::string FormatSettings(const std::string& key, const std::map<std::string, TRegValue>& values,
                           const std::vector<std::string>& keptLines = {});
