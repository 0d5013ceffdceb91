#include "platform/ui/virtual_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv::platform::ui
