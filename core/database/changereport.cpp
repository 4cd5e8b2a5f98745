#include "core/database/changereport.h"

#include "core/database/databasesettings.h"
#include "core/database/databasetypes.h"
#include "toolsapi/atomicfile.h"


std::string ReportText(const TChangeReport& report) {
  const std::string added = std::to_string(report.Added.size());
  std::string text;
  if (!report.IsUpdate) {
    text = "Es wurde(n) " + added + " neue(r) Song(s) in die Datenbank aufgenommen.";
  } else {
    text = "Es wurde(n) " + added + " neue(r) Song(s) in die Datenbank aufgenommen und " +
           std::to_string(report.Removed.size()) + " nicht mehr vorhandene(r) Song(s) aus der Datenbank entfernt.";
  }
  if (report.Unavailable > 0)
    text += " " + std::to_string(report.Unavailable) +
            " Song(s) wurde(n) beibehalten, da ihr Datenträger nicht verfügbar ist.";
  return text;
}

std::vector<std::string> ReportLines(const TChangeReport& report) {
  std::vector<std::string> lines;
  lines.push_back("Folgende(r) Song(s) (" + std::to_string(report.Added.size()) + ") wurde(n) neu aufgenommen:");
  lines.insert(lines.end(), report.Added.begin(), report.Added.end());
  if (report.IsUpdate) {
    lines.push_back("Folgende(r) Song(s) (" + std::to_string(report.Removed.size()) +
                    ") wurde(n) aus der Datenbank entfernt:");
    lines.insert(lines.end(), report.Removed.begin(), report.Removed.end());
  }
  return lines;
}

std::string WriteReportFile(const TChangeReport& report, const std::string& folder) {
  std::string text;
  for (const auto& line : ReportLines(report)) text += line + "\n";
  const std::string file = folder + kChangeReportName;
  try {
    WriteFileAtomic(file, text, 0644);
  } catch (const std::exception& e) {
    throw EMusicDatabaseException("Kann den Bericht " + file + " nicht schreiben: " + e.what());
  }
  return file;
}
