#include "toolsapi/daycount.h"

#include <ctime>

double CurrentDayCount() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
  return seconds / 86400.0 + 25569.0;  // 25569: days from 1899-12-30 to 1970-01-01
}
