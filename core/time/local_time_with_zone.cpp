/*
 * Repacks one reading of the platform clock; a failed reading gives the struct's defaults.
 */
#include "core/time/local_time_with_zone.h"

#include "platform/time/local_clock.h"

namespace kv {

LocalTimeWithZone localTimeWithZone() {
  platform::LocalClock clock;
  if (!platform::readLocalClock(&clock)) return {};
  LocalTimeWithZone now;
  now.year = clock.year;
  now.month = clock.month;
  now.day = clock.day;
  now.hour = clock.hour;
  now.minute = clock.minute;
  now.second = clock.second;
  // Divided as a double to keep part hours: 19800 seconds give 5.5.
  now.utcOffsetHours = static_cast<double>(clock.utcOffsetSeconds) / 3600.0;
  return now;
}

}  // namespace kv
