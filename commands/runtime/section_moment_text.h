// The SECTIONMOMENT summary on the status line and as the text it places.
#pragma once

#include <string>

namespace kv {

struct SectionProperties;

// "SECTIONMOMENT A=<A> mm^2 / C=(<Cx>,<Cy>) mm / Ix=... mm^4 / Iy / Ixy / Imax / Imin /
// theta=<deg> deg": lengths and angle fixed with three decimals, moments in scientific notation
// with six.
std::string sectionMomentText(const SectionProperties& properties);
// The same with every " / " a line feed.
std::string sectionMomentLabel(const SectionProperties& properties);

}  // namespace kv
