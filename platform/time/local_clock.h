// The local wall clock with the offset of its zone from UTC.
#pragma once

namespace kv::platform {

struct LocalClock {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  long utcOffsetSeconds = 0;  // east of UTC positive, daylight time included when in force
};

// The present local time under TZ and the system zone files; false when the system cannot tell.
bool readLocalClock(LocalClock* clock);

}  // namespace kv::platform
