#include "dwg/writer/internal/dwg_dimension_variables.h"

#include <cmath>

namespace kv::dwg {

namespace {

enum class DimensionField : std::uint8_t { kDouble, kBit, kShort };

struct DimensionVariable {
  std::int16_t code;
  DimensionField field;
  double value;
};

constexpr DimensionField D = DimensionField::kDouble;
constexpr DimensionField B = DimensionField::kBit;
constexpr DimensionField S = DimensionField::kShort;

// DIMSCALE DIMASZ DIMEXO DIMDLI DIMEXE DIMRND DIMDLE DIMTP DIMTM, DIMTOL DIMLIM DIMTIH DIMTOH
// DIMSE1 DIMSE2, DIMTAD DIMZIN DIMAZIN, DIMTXT DIMCEN DIMTSZ DIMALTF DIMLFAC DIMTVP DIMTFAC DIMGAP
// DIMALTRND, DIMALT DIMALTD, DIMTOFL DIMSAH DIMTIX DIMSOXD, DIMCLRD DIMCLRE DIMCLRT, DIMADEC DIMDEC
// DIMTDEC DIMALTU DIMALTTD DIMAUNIT DIMFRAC DIMLUNIT DIMDSEP DIMTMOVE DIMJUST, DIMSD1 DIMSD2,
// DIMTOLJ DIMTZIN DIMALTZ DIMALTTZ, DIMUPT, DIMATFIT.
constexpr DimensionVariable kDimensionVariables[] = {
    {40, D, 1.0},  {41, D, 2.5},    {42, D, 0.625}, {43, D, 3.75},     {44, D, 1.25}, {45, D, 0.0},
    {46, D, 0.0},  {47, D, 0.0},    {48, D, 0.0},   {71, B, 0},        {72, B, 0},    {73, B, 0},
    {74, B, 0},    {75, B, 0},      {76, B, 0},     {77, S, 1},        {78, S, 8},    {79, S, 0},
    {140, D, 2.5}, {141, D, 2.5},   {142, D, 0.0},  {143, D, 0.03937}, {144, D, 1.0}, {145, D, 0.0},
    {146, D, 1.0}, {147, D, 0.625}, {148, D, 0.0},  {170, B, 0},       {171, S, 3},   {172, B, 1},
    {173, B, 0},   {174, B, 0},     {175, B, 0},    {176, S, 0},       {177, S, 0},   {178, S, 0},
    {179, S, 0},   {271, S, 2},     {272, S, 2},    {273, S, 2},       {274, S, 2},   {275, S, 0},
    {276, S, 0},   {277, S, 2},     {278, S, 44},   {279, S, 0},       {280, S, 0},   {281, B, 0},
    {282, B, 0},   {283, S, 0},     {284, S, 8},    {285, S, 0},       {286, S, 0},   {288, B, 0},
    {289, S, 3},
};

}  // namespace

void writeDimensionVariables(BitWriter& b,
                             std::span<const std::pair<std::int16_t, double>> values) {
  for (const DimensionVariable& variable : kDimensionVariables) {
    double value = variable.value;
    for (const auto& [code, given] : values)
      if (code == variable.code && std::isfinite(given)) value = given;
    switch (variable.field) {
      case DimensionField::kDouble:
        b.bitDouble(value);
        break;
      case DimensionField::kBit:
        b.bit(value != 0.0);
        break;
      case DimensionField::kShort:
        // Shorts out of range keep their default rather than wrap.
        b.bitShort(value >= -32768.0 && value <= 32767.0
                       ? static_cast<std::int32_t>(value)
                       : static_cast<std::int32_t>(variable.value));
        break;
    }
  }
}

}  // namespace kv::dwg
