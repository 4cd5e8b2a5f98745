/*
 * Builds the summary and the detail report of an add or update run from a TChangeReport.
 * ReportText gives the summary sentence. ReportLines gives section headers plus one line per added
 * key and, for updates only, per removed key. WriteReportFile joins those lines into a file in the
 * given folder. Keys pass through ShownName so each stays one printable line.
 */
#include "core/database/changereport.h"

#include "core/database/databasesettings.h"
#include "core/database/databasetypes.h"
#include "toolsapi/atomicfile.h"
#include "toolsapi/text.h"

namespace {

// A key as a report line: names are bytes, the report is UTF-8 text. Bytes
// that are not UTF-8 and control characters (a newline in a name would start
// a line of its own) show as U+FFFD; the key itself is not changed.
std::string ShownName(std::string_view key) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(key.size());
  std::size_t pos = 0;
  while (pos < key.size()) {
    const auto lead = static_cast<unsigned char>(key[pos]);
    // The lead byte gives the sequence length. Continuation bytes (0x80 to 0xBF) get length 0 and
    // always become the replacement.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // Printable ASCII is kept. Control bytes and DEL become the replacement, so the key a,
    // newline, b shows as a, replacement, b.
    if (length == 1 && lead >= 0x20 && lead != 0x7F) {
      out += key[pos++];
    } else if (length > 1 && pos + length <= key.size() && IsValidUtf8(key.substr(pos, length))) {
      out += key.substr(pos, length);
      pos += length;
    } else {
      out += kReplacement;
      ++pos;
    }
  }
  return out;
}

}  // namespace

std::string ReportText(const TChangeReport& report) {
  const std::string added = std::to_string(report.Added.size());
  std::string text;
  // A plain add run never mentions Removed.
  if (!report.IsUpdate) {
    text = "Es wurde(n) " + added + " neue(r) Song(s) in die Datenbank aufgenommen.";
  } else {
    text = "Es wurde(n) " + added + " neue(r) Song(s) in die Datenbank aufgenommen und " +
           std::to_string(report.Removed.size()) + " nicht mehr vorhandene(r) Song(s) aus der Datenbank entfernt.";
  }
  // The sentence about kept songs is added only when Unavailable is positive.
  if (report.Unavailable > 0)
    text += " " + std::to_string(report.Unavailable) +
            " Song(s) wurde(n) beibehalten, da ihr Datenträger nicht verfügbar ist.";
  return text;
}

std::vector<std::string> ReportLines(const TChangeReport& report) {
  std::vector<std::string> lines;
  lines.push_back("Folgende(r) Song(s) (" + std::to_string(report.Added.size()) + ") wurde(n) neu aufgenommen:");
  for (const auto& key : report.Added) lines.push_back(ShownName(key));
  // Removed keys are listed only for updates, even when Removed is filled.
  if (report.IsUpdate) {
    lines.push_back("Folgende(r) Song(s) (" + std::to_string(report.Removed.size()) +
                    ") wurde(n) aus der Datenbank entfernt:");
    for (const auto& key : report.Removed) lines.push_back(ShownName(key));
  }
  return lines;
}

std::string WriteReportFile(const TChangeReport& report, const std::string& folder) {
  std::string text;
  for (const auto& line : ReportLines(report)) text += line + "\n";
  // The folder and the name are concatenated as they stand, so the folder must already end in a
  // separator.
  const std::string file = folder + kChangeReportName;
  try {
    // Any std::exception from the write is rethrown with the file path in the message.
    WriteFileAtomic(file, text, 0644);
  } catch (const std::exception& e) {
    throw EMusicDatabaseException("Kann den Bericht " + file + " nicht schreiben: " + e.what());
  }
  return file;
}
