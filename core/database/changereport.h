#pragma once
// The report of an add or update run: its text for the information box, the
// lines of the report file in the temporary folder.

#include <string>
#include <vector>

struct TChangeReport {
  bool IsUpdate = false;
  std::vector<std::string> Added;
  std::vector<std::string> Removed;
  // Songs the update kept because their medium or mount point is absent.
  int Unavailable = 0;
};

// The buttons of the report box; index 1 asks for the report file.
inline constexpr const char* kReportOkButton = "OK";
inline constexpr const char* kReportDetailsButton = "Details";

std::string ReportText(const TChangeReport& report);
std::vector<std::string> ReportLines(const TChangeReport& report);
// Writes the report file (UTF-8, one line each) into `folder`; its path.
// Throws EMusicDatabaseException when it cannot be written.
std::string WriteReportFile(const TChangeReport& report, const std::string& folder);
