// The Settings window's number checks, the switches' interplay on commit, the texts a state
// shows and the window's scale on its monitor.
#include "app/shell/settings_state.h"

#include <gtest/gtest.h>

namespace kv::ui {
namespace {

// The texts of the default state, which have to pass every check themselves: each test then
// changes only the fields it studies.
SettingsFields validFields() {
  return settingsFieldsOf(defaultSettingsState());
}

TEST(SettingsNumber, AcceptsANumberWithBlanksAroundItOnly) {
  // An empty value means the text must be refused. Among those are a number too large for a double
  // (1e999), a comma as decimal sign, and the words inf and nan, which the C library's own number
  // parsing would accept.
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"1.6", 1.6}, {" 1.6 ", 1.6}, {"1.6\t", 1.6}, {"-0.5", -0.5}, {"1e3", 1000.0},
      {"1.6x", {}}, {"x", {}},      {"", {}},       {"   ", {}},    {"1.6 x", {}},
      {"inf", {}},  {"nan", {}},    {"1e999", {}},  {"1,5", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseSettingsNumber(c.text), c.value);
  }
  // The length limit counts the blanks: 126 of them and the digit make 127 characters, which still
  // read, while 128 are refused although the number itself is fine.
  EXPECT_EQ(parseSettingsNumber(std::string(126, ' ') + "1"), 1.0);
  EXPECT_FALSE(parseSettingsNumber(std::string(127, ' ') + "1").has_value());
}

// The first refused field names itself; nothing reaches the state.
TEST(SettingsValidation, TheFirstRefusedNumberIsReportedAndNothingIsApplied) {
  // The member pointer lets one table spoil different fields. The value 1.605 shows that the
  // number as typed is checked, without first rounding it to the two decimals of the message.
  const struct {
    std::string SettingsFields::*field;
    const char* text;
    const char* message;
  } cases[] = {
      {&SettingsFields::buttonScale, "1.605", "UI button scale must be between 0.70 and 1.60."},
      {&SettingsFields::buttonScale, "0.69", "UI button scale must be between 0.70 and 1.60."},
      {&SettingsFields::buttonScale, "1.6x", "UI button scale must be between 0.70 and 1.60."},
      {&SettingsFields::uiSpacing, "0.6", "UI spacing must be between 0.65 and 1.75."},
      {&SettingsFields::uiSpacing, "1.76", "UI spacing must be between 0.65 and 1.75."},
      {&SettingsFields::textTracking, "4.1", "Text tracking must be between -1.0 and 4.0 DIP."},
      {&SettingsFields::textTracking, "-1.01", "Text tracking must be between -1.0 and 4.0 DIP."},
      {&SettingsFields::gridSnapSpacing, "0",
       "Grid snap spacing must be greater than 0 and no more than 1e9."},
      {&SettingsFields::gridSnapSpacing, "2e9",
       "Grid snap spacing must be greater than 0 and no more than 1e9."},
      {&SettingsFields::polarIncrement, "0.05",
       "Polar increment must be between 0.1 and 180 degrees."},
      {&SettingsFields::polarIncrement, "180.5",
       "Polar increment must be between 0.1 and 180 degrees."},
      {&SettingsFields::workPlaneAngle, "x", "Working-plane angle must be a valid number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsFields fields = validFields();
    fields.*c.field = c.text;
    SettingsState state;
    // Differs from the 1.00 in the fields. When a later field is refused, a scale already copied
    // into the state would show up in the comparison with before.
    state.buttonScale = 1.2f;
    const SettingsState before = state;
    std::string message;
    EXPECT_FALSE(validateSettingsFields(fields, state, &message));
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(state, before);
  }
  // Two bad fields: the earlier one in window order is reported.
  SettingsFields fields = validFields();
  // Assigned first but reported second: the order of the checks decides, not the order in which
  // the fields were filled.
  fields.workPlaneAngle = "x";
  fields.uiSpacing = "9";
  std::string message;
  SettingsState state;
  EXPECT_FALSE(validateSettingsFields(fields, state, &message));
  EXPECT_EQ(message, "UI spacing must be between 0.65 and 1.75.");
}

// The limits themselves belong to the allowed ranges. The angle has no range and is not wrapped,
// so -725.5 comes back as it went in.
TEST(SettingsValidation, EdgeValuesAreAccepted) {
  SettingsFields fields = validFields();
  fields.buttonScale = " 1.6 ";
  fields.uiSpacing = "0.65";
  fields.textTracking = "-1.0";
  fields.gridSnapSpacing = "1e9";
  fields.polarIncrement = "180";
  fields.workPlaneAngle = "-725.5";
  SettingsState state;
  std::string message;
  ASSERT_TRUE(validateSettingsFields(fields, state, &message)) << message;
  // 1.6 and 0.65 have no exact float form, so the float members are compared with a tolerance. The
  // double members below hold values that are exact in binary and are compared for equality.
  EXPECT_FLOAT_EQ(state.buttonScale, 1.6f);
  EXPECT_FLOAT_EQ(state.uiSpacing, 0.65f);
  EXPECT_FLOAT_EQ(state.textTracking, -1.0f);
  EXPECT_EQ(state.gridSnapSpacing, 1e9);
  EXPECT_EQ(state.polarIncrementDeg, 180.0);
  EXPECT_EQ(state.workPlaneAngleDeg, -725.5);
}

TEST(SettingsValidation, PolarWinsOverOrthoAndSnapsTurnTheMasterOn) {
  // The first five columns are what the fields say, the last three what the state must hold. With
  // ortho and polar both on, ortho is switched off. Either snap turns the master on even if its
  // own switch is off, and the master may also be on alone.
  const struct {
    bool ortho, polar, gridSnap, objectSnap, master;
    bool wantOrtho, wantPolar, wantMaster;
  } cases[] = {
      {true, true, false, false, false, false, true, false},
      {true, false, false, false, false, true, false, false},
      {false, false, true, false, false, false, false, true},
      {false, false, false, true, false, false, false, true},
      {false, false, false, false, true, false, false, true},
      {false, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SettingsFields fields = validFields();
    fields.ortho = c.ortho;
    fields.polar = c.polar;
    fields.gridSnap = c.gridSnap;
    fields.objectSnap = c.objectSnap;
    fields.snapMaster = c.master;
    SettingsState state;
    // The message pointer may be null when the caller does not want the text.
    ASSERT_TRUE(validateSettingsFields(fields, state, nullptr));
    EXPECT_EQ(state.ortho, c.wantOrtho);
    EXPECT_EQ(state.polar, c.wantPolar);
    EXPECT_EQ(state.snapMaster, c.wantMaster);
  }
}

TEST(SettingsFieldsOf, ShowsTwoDecimalsAndThreeForTheSpacing) {
  SettingsState state = defaultSettingsState();
  state.textTracking = 0.15f;
  // Shows that the text is rounded: cutting it after two decimals would give -12.34 instead of the
  // -12.35 expected below.
  state.workPlaneAngleDeg = -12.345;
  const SettingsFields f = settingsFieldsOf(state);
  EXPECT_EQ(f.buttonScale, "1.00");
  EXPECT_EQ(f.uiSpacing, "1.00");
  EXPECT_EQ(f.textTracking, "0.15");
  EXPECT_EQ(f.gridSnapSpacing, "10.000");
  EXPECT_EQ(f.polarIncrement, "15.00");
  EXPECT_EQ(f.workPlaneAngle, "-12.35");
  // What a state shows passes the checks and reads back as itself.
  SettingsState back;
  ASSERT_TRUE(validateSettingsFields(f, back, nullptr));
  EXPECT_FLOAT_EQ(back.buttonScale, 1.0f);
  // The switches make the trip too. Object snap and the master are both on by default, which
  // agrees with the rule that a snap turns the master on.
  EXPECT_TRUE(back.objectSnap && back.snapMaster && !back.gridSnap && back.enterRecallsHistory);
}

TEST(SettingsWindowScale, FollowsTheDpiUntilTheWorkAreaIsTooSmall) {
  EXPECT_DOUBLE_EQ(settingsWindowScale(96, 1280, 720), 1.0);
  // 192 DPI asks for 2.0, but the height of 720 allows only 688 / 534, about 1.29, and the smaller
  // of the two wins.
  EXPECT_DOUBLE_EQ(settingsWindowScale(192, 1280, 720), 688.0 / 534.0);
  // A DPI of zero counts as 96 and does not produce a scale of zero.
  EXPECT_DOUBLE_EQ(settingsWindowScale(0, 1920, 1080), 1.0);
  EXPECT_DOUBLE_EQ(settingsWindowScale(144, 3840, 2160), 1.5);
  // However small the work area, the scale does not fall below 0.5.
  EXPECT_DOUBLE_EQ(settingsWindowScale(96, 100, 100), 0.5);
  // 960 DPI asks for 10 and the work area is large, so it is the upper limit of 3.0 that decides
  // here.
  EXPECT_DOUBLE_EQ(settingsWindowScale(960, 10000, 10000), 3.0);
}

}  // namespace
}  // namespace kv::ui
