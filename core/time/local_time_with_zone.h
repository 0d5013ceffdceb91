// The local date and time with the zone's offset from UTC in hours, for the sun position.
#pragma once

namespace kv {

struct LocalTimeWithZone {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  double utcOffsetHours = 0.0;  // daylight time included while it is in force
};

// The present local clock; the Unix epoch at UTC when the system cannot tell the time.
LocalTimeWithZone localTimeWithZone();

}  // namespace kv
