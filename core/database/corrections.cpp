/*
 * Reads and writes the corrections text: a magic header line, then tab-separated lines. Each line
 * either gives a file name with artist, title and a main genre from 0 to 255, or marks a file name
 * with "-". ParseCorrections checks size, UTF-8, line length, header and each line's form,
 * stopping at the first error with a German message that names the line. FormatCorrections writes
 * the same form with explanatory comment lines, and ReadCorrectionsFile reads up to the size limit
 * before parsing.
 */
#include "core/database/corrections.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "platform/uniquefd.h"
#include "toolsapi/text.h"

namespace {

// Empty fields are kept: a, tab, tab, b gives three fields. Splitting stops after nine fields, and
// any count other than 2 or 4 is rejected anyway.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
    if (fields.size() > 8) break;  // more fields than any line form has
  }
  return fields;
}

// Tabs, newlines and carriage returns become blanks so a written field cannot split its line or
// its fields.
std::string CleanField(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

bool ParseCorrections(std::string_view text, std::vector<TCorrection>& entries, std::string& error) {
  entries.clear();
  error.clear();
  if (text.size() > kMaxCorrectionsBytes) {
    error = "Die Datei ist zu groß.";
    return false;
  }
  if (!IsValidUtf8(text)) {
    error = "Die Datei ist kein UTF-8-Text.";
    return false;
  }
  std::size_t pos = 0;
  int lineNo = 0;
  bool header = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // A final newline ends the loop without producing an extra empty line, and a last line without
    // a newline ends at the text's end.
    pos = end + 1;
    ++lineNo;
    // One trailing carriage return is dropped so CRLF files parse. Any carriage return left inside
    // a line is an error below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxCorrectionsLine) {
      error = "Zeile " + std::to_string(lineNo) + " ist zu lang.";
      return false;
    }
    // The first line must be the magic, after a three-byte prefix is removed. Comments are not
    // allowed before it.
    if (!header) {
      if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
      if (line != kCorrectionsMagic) {
        error = "Die Datei ist keine Correction-Datei.";
        return false;
      }
      header = true;
      continue;
    }
    // Blank lines and lines starting with # are skipped only after the header.
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\r') != std::string_view::npos) {
      error = "Zeile " + std::to_string(lineNo) + " ist fehlerhaft.";
      return false;
    }
    const auto fields = SplitTabs(line);
    TCorrection c;
    c.FileName = std::string(fields[0]);
    // The name must be non-empty and contain no slash, so it names a file without a folder.
    bool ok = !c.FileName.empty() && c.FileName.find('/') == std::string::npos;
    if (ok && fields.size() == 2 && fields[1] == "-") {
      c.Remove = true;
    } else if (ok && fields.size() == 4) {
      c.Artist = std::string(fields[1]);
      c.Title = std::string(fields[2]);
      const std::string_view g = fields[3];
      const auto [p, ec] = std::from_chars(g.data(), g.data() + g.size(), c.MainGenre);
      // The whole field must be a number from 0 to 255: 12a, an empty field, -1 and 256 all fail.
      ok = ec == std::errc() && p == g.data() + g.size() && c.MainGenre >= 0 && c.MainGenre <= 255;
    } else {
      ok = false;
    }
    if (!ok) {
      error = "Zeile " + std::to_string(lineNo) + " ist fehlerhaft.";
      return false;
    }
    // The limit is checked before adding, so at most kMaxCorrections entries are returned.
    if (entries.size() >= kMaxCorrections) {
      error = "Die Datei enthält zu viele Einträge.";
      return false;
    }
    entries.push_back(std::move(c));
  }
  // Empty text has no header and is rejected.
  if (!header) {
    error = "Die Datei ist keine Correction-Datei.";
    return false;
  }
  return true;
}

std::string FormatCorrections(const std::vector<TCorrection>& entries) {
  std::string text = std::string(kCorrectionsMagic) + "\n";
  text +=
      "# Je Datei eine Zeile, Felder durch Tabulatoren getrennt:\n"
      "#   Dateiname<TAB>Artist<TAB>Titel<TAB>Hauptgenre (0-255)\n"
      "#   Dateiname<TAB>-   (die Datei wird nicht übernommen)\n";
  for (const auto& c : entries) {
    text += CleanField(c.FileName);
    if (c.Remove) {
      text += "\t-\n";
    } else {
      text += "\t" + CleanField(c.Artist) + "\t" + CleanField(c.Title) + "\t" + std::to_string(c.MainGenre) + "\n";
    }
  }
  return text;
}

bool ReadCorrectionsFile(const std::string& fileName, std::vector<TCorrection>& entries, std::string& error) {
  // The descriptor is closed when file goes out of scope.
  const TUniqueFd file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.Get();
  if (fd < 0) {
    error = "Kann die Datei " + fileName + " nicht öffnen.";
    return false;
  }
  std::string text;
  char buffer[65536];
  bool tooBig = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Interrupted reads are retried. Any other result of zero or less ends reading.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading stops as soon as the next chunk would pass the limit, so a large file is never read
    // in full.
    if (text.size() + static_cast<std::size_t>(n) > kMaxCorrectionsBytes) {
      tooBig = true;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (tooBig) {
    error = "Die Datei ist zu groß.";
    return false;
  }
  return ParseCorrections(text, entries, error);
}
