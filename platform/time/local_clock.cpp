#include "platform/time/local_clock.h"

#include <ctime>

namespace kv::platform {

bool readLocalClock(LocalClock* clock) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r does not promise to read TZ again; tzset makes a changed TZ take effect.
  tzset();
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return false;
  clock->year = local.tm_year + 1900;
  clock->month = local.tm_mon + 1;
  clock->day = local.tm_mday;
  clock->hour = local.tm_hour;
  clock->minute = local.tm_min;
  clock->second = local.tm_sec;
  clock->utcOffsetSeconds = local.tm_gmtoff;
  return true;
}

}  // namespace kv::platform
