// The engine's clock and calendar: the local time of day in hundredths of a
// second, and day numbers counted from 1 March 1800 (day 1).
#include <chrono>
#include <ctime>

#include "shell/engine.h"

namespace telvar {
namespace {

struct LocalNow {
  std::tm tm;
  int32_t millisecond;
};

LocalNow localNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  LocalNow r{};
  localtime_r(&secs, &r.tm);
  r.millisecond = static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return r;
}

int32_t hundredthsOf(const LocalNow &n) {
  return (n.tm.tm_hour * 3600000 + n.tm.tm_min * 60000 + n.tm.tm_sec * 1000 + n.millisecond) / 10;
}

}  // namespace

int32_t GETIME() { return hundredthsOf(localNow()); }

double CUMTIM() {
  // The hundredth is a single-precision 0.01, as the engine has always used.
  return static_cast<double>(hundredthsOf(localNow()) * 0.01f);
}

int32_t QVGTDT() {
  const LocalNow n = localNow();
  int32_t day = 0, weekDay = 0;
  DMY2D(n.tm.tm_mday, n.tm.tm_mon + 1, n.tm.tm_year + 1900, day, weekDay);
  return day;
}

void DMY2D(int32_t day, int32_t month, int32_t year, int32_t &dayNumber, int32_t &weekDay) {
  static const int32_t kBefore[13] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337, 365};
  if (month < 1 || month > 12 || year < 1800) {
    dayNumber = 0;
    return;
  }
  int32_t y = year - 1800;
  if (month <= 2) y -= 1;
  int32_t m = month - 2;
  if (m <= 0) m += 12;
  const int32_t length = kBefore[m] - kBefore[m - 1];
  const bool leap = year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
  if (day < 1 || (day > length && !(month == 2 && day == 29 && leap))) {
    dayNumber = 0;
    return;
  }
  dayNumber = 365 * y + kBefore[m - 1] + day + y / 4 - y / 100 + (y + 200) / 400;
  weekDay = (dayNumber + 4) % 7 + 1;
}

}  // namespace telvar
