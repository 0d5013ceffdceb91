// The command lines that set the solar site and time, as the Solar panel composes them so that
// its changes run exactly like typed commands.
#pragma once

#include <string>

#include "compute/solar/sun_position.h"

namespace kv {

// "SUNTIME YYYY-MM-DD HH:MM <offset>", the offset with up to 10 significant digits (5.5, -3.75).
std::string formatSunTimeCommand(const CivilTime& time);

// "SUNLOCATION <latitude> <longitude>", each with up to 12 significant digits.
std::string formatSunLocationCommand(double latitude, double longitude);

}  // namespace kv
