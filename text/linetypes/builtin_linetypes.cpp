// The built-in linetypes by name, by code and by plot-style code.
#include "text/linetypes/builtin_linetypes.h"

#include <array>
#include <cctype>
#include <cstddef>

namespace kv {
namespace {

// The type and size are spelled out because they cannot be deduced from an empty list.
constexpr std::array<double, 0> kContinuous{};
// Element type and count are deduced from the values, so every entry must be written as a double;
// a plain 0 among them would not compile. This one reads dash, gap, dash, gap, dot, gap and
// repeats after 12.7 + 6.35 + 12.7 + 6.35 + 0 + 6.35 = 44.45 mm.
constexpr std::array kBorder{12.7, -6.35, 12.7, -6.35, 0.0, -6.35};
constexpr std::array kCenter{31.75, -6.35, 6.35, -6.35};
constexpr std::array kDashDot{12.7, -6.35, 0.0, -6.35};
constexpr std::array kDashed{12.7, -6.35};
constexpr std::array kDivide{12.7, -6.35, 0.0, -6.35, 0.0, -6.35};
constexpr std::array kDot{0.0, -6.35};
constexpr std::array kHidden{6.35, -3.175};
constexpr std::array kPhantom{31.75, -6.35, 6.35, -6.35, 6.35, -6.35};
// Same lengths as kHidden, but a separate array, so changing one leaves the other alone.
constexpr std::array kCtbShortDash{6.35, -3.175};
constexpr std::array kCtbLongDash{25.4, -6.35};
constexpr std::array kCtbShortDashX2{6.35, -3.175, 6.35, -6.35};
constexpr std::array kCtbMediumDashX2{12.7, -3.175, 12.7, -6.35};
constexpr std::array kCtbLongDashX2{25.4, -3.175, 25.4, -6.35};
constexpr std::array kCtbMediumLongDash{12.7, -3.175, 25.4, -6.35};
constexpr std::array kCtbMediumShortShort{12.7, -3.175, 6.35, -3.175, 6.35, -6.35};
constexpr std::array kCtbLongShort{25.4, -3.175, 6.35, -6.35};
constexpr std::array kCtbLongDotDot{25.4, -3.175, 0.0, -3.175, 0.0, -6.35};
constexpr std::array kCtbLongDot{25.4, -3.175, 0.0, -6.35};
constexpr std::array kCtbMediumDotShortDot{12.7, -3.175, 0.0, -3.175, 6.35, -3.175, 0.0, -6.35};
// One dot every 12.7 mm, twice the spacing of kDot.
constexpr std::array kCtbSparseDot{0.0, -12.7};
constexpr std::array kIso02{12.0, -3.0};
// The wide gap makes the repeat 30 mm, against 15 mm for kIso02 with the same dash.
constexpr std::array kIso03{12.0, -18.0};
// This and the next two differ by one more dot and gap each, so their repeats grow by 3 mm: 30, 33
// and 36.
constexpr std::array kIso04{24.0, -3.0, 0.0, -3.0};
constexpr std::array kIso05{24.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso06{24.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso07{0.0, -3.0};
constexpr std::array kIso08{24.0, -3.0, 6.0, -3.0};
constexpr std::array kIso09{24.0, -3.0, 6.0, -3.0, 6.0, -3.0};
// From here on, even numbers open with one 12 mm dash and odd numbers with two, followed by one,
// two or three dots. kIso10 repeats after 18 mm and kIso11 after 33 mm.
constexpr std::array kIso10{12.0, -3.0, 0.0, -3.0};
constexpr std::array kIso11{12.0, -3.0, 12.0, -3.0, 0.0, -3.0};
constexpr std::array kIso12{12.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso13{12.0, -3.0, 12.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso14{12.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0};
constexpr std::array kIso15{12.0, -3.0, 12.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0};

// Lookups by name scan this table in order.
constexpr std::array<LinetypeDefinition, 35> kStandard{{
    {"CONTINUOUS", "Continuous", kContinuous},
    {"BORDER", "Border", kBorder},
    {"CENTER", "Center", kCenter},
    {"DASHDOT", "Dash dot", kDashDot},
    {"DASHED", "Dashed", kDashed},
    {"DIVIDE", "Divide", kDivide},
    {"DOT", "Dot", kDot},
    {"HIDDEN", "Hidden", kHidden},
    {"PHANTOM", "Phantom", kPhantom},
    {"CTB_SHORT_DASH", "CTB short dash", kCtbShortDash},
    {"CTB_LONG_DASH", "CTB long dash", kCtbLongDash},
    {"CTB_SHORT_DASH_X2", "CTB short dash x2", kCtbShortDashX2},
    {"CTB_MEDIUM_DASH_X2", "CTB medium dash x2", kCtbMediumDashX2},
    {"CTB_LONG_DASH_X2", "CTB long dash x2", kCtbLongDashX2},
    {"CTB_MEDIUM_LONG_DASH", "CTB medium-long dash", kCtbMediumLongDash},
    {"CTB_MEDIUM_SHORT_SHORT", "CTB medium dash short dash short dash", kCtbMediumShortShort},
    {"CTB_LONG_SHORT", "CTB long dash short dash", kCtbLongShort},
    {"CTB_LONG_DOT_DOT", "CTB long dash dot dot", kCtbLongDotDot},
    {"CTB_LONG_DOT", "CTB long dash dot", kCtbLongDot},
    {"CTB_MEDIUM_DOT_SHORT_DOT", "CTB medium dash dot short dash dot", kCtbMediumDotShortDot},
    {"CTB_SPARSE_DOT", "CTB sparse dot", kCtbSparseDot},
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

// Indices into kStandard.
constexpr std::size_t kContinuousIndex = 0;
constexpr std::size_t kDashedIndex = 4;
// Plot-style codes from 17 are found by counting on from this index, so the fourteen ISO entries
// must stay together and in order at 21 to 34.
constexpr std::size_t kIso02Index = 21;

// kStandard index of every linetype code, in the order that names are scanned for a code.
constexpr std::array<std::size_t, kMaxLinetypeCode + 1> kCodeToStandard{
    0,                                                       // CONTINUOUS
    4,                                                       // DASHED
    3,                                                       // DASHDOT
    2,                                                       // CENTER
    7,                                                       // HIDDEN
    1,                                                       // BORDER
    5,                                                       // DIVIDE
    6,                                                       // DOT
    8,                                                       // PHANTOM
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,  // ACAD_ISO02W100 .. ACAD_ISO15W100
};

// kStandard index of every plot-style linetype code 0..16; 17..30 are ACAD_ISO02W100 onwards.
constexpr std::array<std::size_t, 17> kPlotStyleToStandard{
    0,                                           // CONTINUOUS
    4,                                           // DASHED
    6,                                           // DOT
    3,                                           // DASHDOT
    9,                                           // CTB_SHORT_DASH
    4,                                           // DASHED again
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,  // CTB_LONG_DASH .. CTB_SPARSE_DOT
};

}  // namespace

bool linetypeNamesEqual(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] within range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the casts.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

const LinetypeDefinition* findStandardLinetype(std::string_view name) {
  // BYLAYER and BYBLOCK have no entry in the table, so they are answered before the scan.
  if (name.empty() || linetypeNamesEqual(name, "BYLAYER") || linetypeNamesEqual(name, "BYBLOCK"))
    return &kStandard[kContinuousIndex];
  // The loop must go by reference, since the address returned has to be that of the static entry.
  for (const LinetypeDefinition& entry : kStandard) {
    if (linetypeNamesEqual(name, entry.name)) return &entry;
  }
  return nullptr;
}

const LinetypeDefinition* linetypeByCode(std::int16_t code) {
  // The lower bound also keeps a negative code from becoming a huge index in the cast below.
  if (code < 1 || code > kMaxLinetypeCode) return &kStandard[kContinuousIndex];
  // Code 10, for example, holds index 22, which is ACAD_ISO03W100.
  return &kStandard[kCodeToStandard[static_cast<std::size_t>(code)]];
}

// Unlike linetypeByCode, a code out of range gives null rather than CONTINUOUS, so callers have to
// test the result.
const LinetypeDefinition* linetypeByPlotStyleCode(std::uint32_t code) {
  if (code > kMaxPlotStyleLinetypeCode) return nullptr;
  if (code < kPlotStyleToStandard.size()) return &kStandard[kPlotStyleToStandard[code]];
  // Code 17 gives 21 + 0, ACAD_ISO02W100, and code 30 gives 21 + 13 = 34, the last entry of the
  // table.
  return &kStandard[kIso02Index + (code - kPlotStyleToStandard.size())];
}

// The reverse of linetypeByCode: the position in kCodeToStandard is itself the code, so HIDDEN
// gives 4. The CTB entries, 9 to 20, are not listed there and are never matched. CONTINUOUS gives
// 0, which is a found code and differs from no value.
std::optional<std::uint16_t> linetypeCodeByName(std::string_view name) {
  for (std::size_t code = 0; code < kCodeToStandard.size(); ++code) {
    if (linetypeNamesEqual(name, kStandard[kCodeToStandard[code]].name))
      return static_cast<std::uint16_t>(code);
  }
  return std::nullopt;
}

// These stop the build if an entry is added or moved so that the two indices no longer fit. The
// numbers inside kCodeToStandard and kPlotStyleToStandard must then be changed by hand as well.
static_assert(kStandard[kDashedIndex].name == "DASHED");
static_assert(kStandard[kIso02Index].name == "ACAD_ISO02W100");

}  // namespace kv
