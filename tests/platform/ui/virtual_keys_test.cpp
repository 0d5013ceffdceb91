#include "platform/ui/virtual_keys.h"

#include <X11/X.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/ui/window_message.h"

namespace kv::platform::ui {
namespace {

// GDK key values are the X key symbols, so the table is written with the X names.
TEST(VirtualKeyFromKeyval, MapsToTheKeyCodesOfKeyMessages) {
  const struct {
    std::uint32_t keyval;
    std::uint32_t vk;
  } cases[] = {
      {XK_a, 'A'},
      {XK_Z, 'Z'},
      {XK_v, 'V'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_F1, kVkF1},
      {XK_F10, kVkF10},
      {XK_F12, kVkF12},
      {XK_KP_Add, kVkAdd},
      {XK_KP_Subtract, kVkSubtract},
      {XK_plus, kVkOemPlus},
      {XK_minus, kVkOemMinus},
      {XK_equal, kVkEqualsKey},
      {XK_exclam, 0},
      {XK_Tab, kVkTab},
      {XK_ISO_Left_Tab, kVkTab},
      {XK_Shift_L, kVkShift},
      {XK_Shift_R, kVkShift},
      {XK_Escape, kVkEscape},
      {XK_Delete, kVkDelete},
      {XK_Return, kVkReturn},
      {XK_KP_Enter, kVkReturn},
      {XK_Up, kVkUp},
      {XK_Down, kVkDown},
      {XK_space, kVkSpace},
      {XK_KP_5, 0x65},
      {XK_Control_L, kVkControl},
      {XK_eacute, 0},
      {XK_Hangul, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(virtualKeyFromKeyval(c.keyval), c.vk) << std::hex << c.keyval;
}

// A number-row key keeps its digit where the digit needs Shift (AZERTY's "&" key is 1).
TEST(DigitKeyOfLevels, FindsTheDigitOnAnyLevelOfTheKey) {
  const std::uint32_t azertyOne[] = {XK_ampersand, XK_1};
  const std::uint32_t germanSeven[] = {XK_7, XK_slash, XK_braceleft};
  const std::uint32_t letter[] = {XK_q, XK_Q};
  EXPECT_EQ(digitKeyOfLevels(azertyOne), std::uint32_t{'1'});
  EXPECT_EQ(digitKeyOfLevels(germanSeven), std::uint32_t{'7'});
  EXPECT_EQ(digitKeyOfLevels(letter), 0u);
  EXPECT_EQ(digitKeyOfLevels({}), 0u);
}

// X's modifier state bits: Shift 1, Control 4, Mod1 (Alt) 8, Mod5 (AltGr, the level-3 shift)
// 0x80.
TEST(KeyModifiersFromState, AltCountsOnlyWithoutAltGr) {
  EXPECT_EQ(keyModifiersFromState(ShiftMask | ControlMask), kModifierShift | kModifierControl);
  EXPECT_EQ(keyModifiersFromState(Mod1Mask), kModifierAlt);
  EXPECT_EQ(keyModifiersFromState(Mod5Mask), 0u);
  EXPECT_EQ(keyModifiersFromState(Mod1Mask | Mod5Mask), 0u);
  EXPECT_EQ(keyModifiersFromState(Mod1Mask | ShiftMask), kModifierAlt | kModifierShift);
}

}  // namespace
}  // namespace kv::platform::ui
