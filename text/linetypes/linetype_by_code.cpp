// The built-in linetypes that an entity's 16-bit linetype code names.
#include "text/linetypes/linetype_by_code.h"

#include <array>

namespace kv {
namespace {

// The size is spelled out because an empty list gives deduction nothing to work from. It becomes
// an empty span, which stands for an unbroken line.
constexpr std::array<double, 0> kContinuous{};
// Values alternate dash and gap, and one repeat is the sum of their magnitudes: 12.7 + 6.35 =
// 19.05 mm. The arrays live at namespace scope because the table below holds spans into them, not
// copies.
constexpr std::array kDashed{12.7, -6.35};
// The 0.0 is a dot between two gaps, so a repeat is 12.7 + 6.35 + 0 + 6.35 = 25.4 mm.
constexpr std::array kDashDot{12.7, -6.35, 0.0, -6.35};
constexpr std::array kCenter{31.75, -6.35, 6.35, -6.35};
constexpr std::array kHidden{6.35, -3.175};
constexpr std::array kBorder{12.7, -6.35, 12.7, -6.35, 0.0, -6.35};
constexpr std::array kDivide{12.7, -6.35, 0.0, -6.35, 0.0, -6.35};
constexpr std::array kDot{0.0, -6.35};
constexpr std::array kPhantom{31.75, -6.35, 6.35, -6.35, 6.35, -6.35};
constexpr std::array kIso02{12.0, -3.0};
constexpr std::array kIso03{12.0, -18.0};
constexpr std::array kIso04{24.0, -3.0, 0.0, -3.0};
constexpr std::array kIso05{24.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso06{24.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso07{0.0, -3.0};
constexpr std::array kIso08{24.0, -3.0, 6.0, -3.0};
constexpr std::array kIso09{24.0, -3.0, 6.0, -3.0, 6.0, -3.0};
constexpr std::array kIso10{12.0, -3.0, 0.0, -3.0};
constexpr std::array kIso11{12.0, -3.0, 12.0, -3.0, 0.0, -3.0};
constexpr std::array kIso12{12.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso13{12.0, -3.0, 12.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso14{12.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0};
// The longest pattern here: two dashes, three dots and five gaps make 24 + 0 + 15 = 39 mm.
constexpr std::array kIso15{12.0, -3.0, 12.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0};

// Indexed by code.
constexpr std::array<LinetypeDefinition, kMaxLinetypeCode + 1> kByCode{{
    {"CONTINUOUS", "Continuous", kContinuous},
    {"DASHED", "Dashed", kDashed},
    {"DASHDOT", "Dash dot", kDashDot},
    {"CENTER", "Center", kCenter},
    {"HIDDEN", "Hidden", kHidden},
    {"BORDER", "Border", kBorder},
    {"DIVIDE", "Divide", kDivide},
    {"DOT", "Dot", kDot},
    {"PHANTOM", "Phantom", kPhantom},
    {"ACAD_ISO02W100", "ISO dash", kIso02},
    {"ACAD_ISO03W100", "ISO dash space", kIso03},
    {"ACAD_ISO04W100", "ISO long-dash dot", kIso04},
    {"ACAD_ISO05W100", "ISO long-dash double-dot", kIso05},
    {"ACAD_ISO06W100", "ISO long-dash triple-dot", kIso06},
    {"ACAD_ISO07W100", "ISO dot", kIso07},
    {"ACAD_ISO08W100", "ISO long-dash short-dash", kIso08},
    {"ACAD_ISO09W100", "ISO long-dash double-short-dash", kIso09},
    {"ACAD_ISO10W100", "ISO dash dot", kIso10},
    {"ACAD_ISO11W100", "ISO double-dash dot", kIso11},
    {"ACAD_ISO12W100", "ISO dash double-dot", kIso12},
    {"ACAD_ISO13W100", "ISO double-dash double-dot", kIso13},
    {"ACAD_ISO14W100", "ISO dash triple-dot", kIso14},
    {"ACAD_ISO15W100", "ISO double-dash triple-dot", kIso15},
}};

}  // namespace

const LinetypeDefinition* linetypeByCode(std::int16_t code) {
  // The range test runs on the signed code, before the cast that would turn -1 into a huge index.
  // Codes -1, 0 and 23 thus end at the same CONTINUOUS entry.
  if (code < 1 || code > kMaxLinetypeCode) return &kByCode[0];
  // The row position is the code, so 22 gives ACAD_ISO15W100. Reordering rows changes what stored
  // codes mean, and a missing row would leave an empty definition at the end without a compile
  // error.
  return &kByCode[static_cast<std::size_t>(code)];
}

}  // namespace kv
