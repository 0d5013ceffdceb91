/*
 * Checks the step between the editor's text fields and a plot style entry, in both directions. A
 * commit tests the texts in a fixed order and writes the entry only when all of them pass;
 * otherwise it reports the first fault and leaves the entry as it was. Turning an entry into texts
 * and committing those must give the same entry back.
 */
#include "app/plot_style_editor/ctb_editor_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// This is the accepted starting point that the cases below spoil one field at a time. The four
// codes differ from each other, so a mix-up between linetype, end, join and fill style would show.
CtbEntryFields validFields() {
  CtbEntryFields fields;
  fields.rgb = "FF00aa";
  fields.lineweight = "0.3500";
  fields.screening = "60";
  fields.codes = {"2", "0", "1", "64"};
  fields.useObjectColor = false;
  fields.grayscale = true;
  fields.dithering = false;
  return fields;
}

TEST(CtbEditorFields, ValidFieldsAreWrittenIntoTheEntry) {
  PlotStyleEntry entry;
  // The old text must be cleared by a successful commit, or a caller would show a fault that is
  // gone.
  std::string error = "stale";
  ASSERT_TRUE(commitCtbFields(validFields(), entry, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(entry.rgb, 0xFF00AAu);
  EXPECT_DOUBLE_EQ(entry.lineweightMm, 0.35);
  EXPECT_EQ(entry.screening, 60);
  EXPECT_EQ(entry.linetype, 2);
  EXPECT_EQ(entry.endStyle, 0);
  EXPECT_EQ(entry.joinStyle, 1);
  EXPECT_EQ(entry.fillStyle, 64);
  EXPECT_FALSE(entry.useObjectColor);
  EXPECT_TRUE(entry.grayscale);
  EXPECT_FALSE(entry.dithering);
}

TEST(CtbEditorFields, ChecksRunInOrderAndTheFirstFaultLeavesTheEntryUntouched) {
  struct Case {
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*edit)(CtbEntryFields&);
    std::string_view message;  // empty: accepted
  };
  // The colour must be exactly six hex digits. " FFFFF", "+FFFFF" and "0x0FFF" are all six
  // characters long, so a length check alone would let them through to a lenient number parser.
  // Weights run from 0 to 10 with both ends allowed, screenings stop at 100, and codes cover the
  // signed 16-bit range from -32768 to 32767. Text left after a number, even one blank, is
  // refused.
  const std::vector<Case> cases = {
      {[](CtbEntryFields& f) { f.rgb = "FF00A"; }, kCtbRgbRefused},
      {[](CtbEntryFields& f) { f.rgb = "FF00AG"; }, kCtbRgbRefused},
      {[](CtbEntryFields& f) { f.rgb = "1000000"; }, kCtbRgbRefused},
      {[](CtbEntryFields& f) { f.rgb = " FFFFF"; }, kCtbRgbRefused},
      {[](CtbEntryFields& f) { f.rgb = "+FFFFF"; }, kCtbRgbRefused},
      {[](CtbEntryFields& f) { f.rgb = "0x0FFF"; }, kCtbRgbRefused},
      {[](CtbEntryFields& f) { f.lineweight = "10"; }, ""},
      {[](CtbEntryFields& f) { f.lineweight = "0.0000"; }, ""},
      {[](CtbEntryFields& f) { f.lineweight = "10.0001"; }, kCtbLineweightRefused},
      {[](CtbEntryFields& f) { f.lineweight = "-0.01"; }, kCtbLineweightRefused},
      {[](CtbEntryFields& f) { f.lineweight = ""; }, kCtbLineweightRefused},
      {[](CtbEntryFields& f) { f.lineweight = "nan"; }, kCtbLineweightRefused},
      {[](CtbEntryFields& f) { f.lineweight = "0.5mm"; }, kCtbLineweightRefused},
      {[](CtbEntryFields& f) { f.screening = "101"; }, kCtbScreeningRefused},
      {[](CtbEntryFields& f) { f.screening = "-1"; }, kCtbScreeningRefused},
      {[](CtbEntryFields& f) { f.screening = "50%"; }, kCtbScreeningRefused},
      {[](CtbEntryFields& f) { f.screening = ""; }, kCtbScreeningRefused},
      {[](CtbEntryFields& f) { f.codes[0] = "-32768"; }, ""},
      {[](CtbEntryFields& f) { f.codes[3] = "32767"; }, ""},
      {[](CtbEntryFields& f) { f.codes[1] = "32768"; }, kCtbCodeRefused},
      {[](CtbEntryFields& f) { f.codes[2] = "+-5"; }, kCtbCodeRefused},
      {[](CtbEntryFields& f) { f.codes[3] = "7 "; }, kCtbCodeRefused},
      // Two faults: the earlier check speaks.
      {[](CtbEntryFields& f) {
         // The colour is checked before the screening, so its message wins although the screening
         // is bad too.
         f.screening = "500";
         f.rgb = "xyz";
       },
       kCtbRgbRefused},
      {[](CtbEntryFields& f) {
         // The weight is checked before the codes, whatever order the fields were changed in.
         f.codes[0] = "x";
         f.lineweight = "11";
       },
       kCtbLineweightRefused},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CtbEntryFields fields = validFields();
    cases[i].edit(fields);
    PlotStyleEntry entry;
    // The copy proves that a refusal writes nothing, not even the fields that passed before the
    // fault.
    const PlotStyleEntry before = entry;
    std::string error;
    const bool accepted = commitCtbFields(fields, entry, &error);
    if (cases[i].message.empty()) {
      EXPECT_TRUE(accepted) << i << ": " << error;
    } else {
      EXPECT_FALSE(accepted) << i;
      EXPECT_EQ(error, cases[i].message) << i;
      EXPECT_EQ(entry, before) << i;
    }
  }
}

// The weight is shown with four decimals, so 0.13 becomes "0.1300" and parses back to the same
// double; a weight with more decimals would not survive this trip.
TEST(CtbEditorFields, AnEntryShownInTheFieldsCommitsBackUnchanged) {
  PlotStyleEntry entry;
  entry.useObjectColor = true;
  // The colour needs its leading zero, since five digits would be refused on the way back. It is
  // kept even though the entry uses the object's colour.
  entry.rgb = 0x0A0B0C;
  entry.lineweightMm = 0.13;
  entry.screening = 0;
  entry.linetype = -32768;
  const CtbEntryFields fields = ctbFieldsFromEntry(entry);
  EXPECT_EQ(fields.rgb, "0A0B0C");
  EXPECT_EQ(fields.lineweight, "0.1300");
  EXPECT_EQ(fields.screening, "0");
  EXPECT_EQ(fields.codes[0], "-32768");
  PlotStyleEntry back;
  // The error text is optional, so a null pointer is allowed here.
  ASSERT_TRUE(commitCtbFields(fields, back, nullptr));
  EXPECT_EQ(back, entry);
}

}  // namespace
}  // namespace kv
