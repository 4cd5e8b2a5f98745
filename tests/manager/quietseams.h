#pragma once
// Manager seams for tests that run the whole window: data below one folder,
// no outside program started, no restart and no exit of the test process.

#include <string>
#include <vector>

#include "manager/mainwnd.h"

inline TManagerSeams QuietSeams(const std::string& root) {
  TManagerSeams seams;
  seams.DataDir = root + "/share/Melvox/";
  seams.DataHome = root + "/share/";
  seams.Home = root;
  seams.Runner = [](const std::vector<std::string>&) { return 0; };
  seams.Restart = [](const std::string&) {};
  seams.Terminate = [] {};
  return seams;
}
