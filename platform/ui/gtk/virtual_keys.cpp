// GDK key values to the key codes of key messages.
#include "platform/ui/virtual_keys.h"

#include <gdk/gdk.h>

#include "platform/ui/window_message.h"

namespace kv::platform::ui {

// Translates GDK key values and modifier bits into the codes and flags of key messages.
// virtualKeyFromKeyval comes first, and digitKeyOfLevels serves a key for which it gave 0;
// keyModifiersFromState is independent of both. None of them keeps state, and 0 means no code or
// no modifier.
std::uint32_t virtualKeyFromKeyval(std::uint32_t keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return keyval - GDK_KEY_a + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return keyval - GDK_KEY_A + 'A';
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval - GDK_KEY_0 + '0';
  // GDK numbers these keys consecutively, so F5 gives 0x70 + 4 = 0x74, which is kVkF5.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return keyval - GDK_KEY_F1 + kVkF1;
  // Keypad digits stay distinct from the number row: keypad 5 gives 0x65, the row's 5 gives 0x35.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return keyval - GDK_KEY_KP_0 + 0x60;
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return kVkBack;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Shift+Tab arrives as its own key value
      return kVkTab;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return kVkReturn;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return kVkShift;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return kVkControl;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return kVkMenu;
    case GDK_KEY_Escape:
      return kVkEscape;
    case GDK_KEY_space:
      return kVkSpace;
    case GDK_KEY_Page_Up:
      return kVkPrior;
    case GDK_KEY_Page_Down:
      return kVkNext;
    case GDK_KEY_End:
      return kVkEnd;
    case GDK_KEY_Home:
      return kVkHome;
    case GDK_KEY_Left:
      return kVkLeft;
    case GDK_KEY_Up:
      return kVkUp;
    case GDK_KEY_Right:
      return kVkRight;
    case GDK_KEY_Down:
      return kVkDown;
    case GDK_KEY_Insert:
      return kVkInsert;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return kVkDelete;
    case GDK_KEY_KP_Add:
      return kVkAdd;
    case GDK_KEY_KP_Subtract:
      return kVkSubtract;
    case GDK_KEY_plus:
      // The character decides, not the physical key: on a US layout one key gives kVkEqualsKey
      // alone and kVkOemPlus with Shift.
      return kVkOemPlus;
    case GDK_KEY_minus:
      return kVkOemMinus;
    case GDK_KEY_equal:
      return kVkEqualsKey;
    default:
      return 0;
  }
}

std::uint32_t digitKeyOfLevels(std::span<const std::uint32_t> levelKeyvals) {
  // The first digit wins: on a French layout the levels '&' and '1' give '1'. An empty span gives
  // 0.
  for (const std::uint32_t keyval : levelKeyvals)
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval - GDK_KEY_0 + '0';
  return 0;
}

std::uint32_t keyModifiersFromState(std::uint32_t state) {
  std::uint32_t modifiers = 0;
  // Other bits, such as Caps Lock and Num Lock, are not read and so cannot change the result.
  if (state & GDK_SHIFT_MASK) modifiers |= kModifierShift;
  if (state & GDK_CONTROL_MASK) modifiers |= kModifierControl;
  // AltGr is the level-3 shift, which X keyboards report as the fifth modifier.
  if ((state & GDK_MOD1_MASK) && !(state & GDK_MOD5_MASK)) modifiers |= kModifierAlt;
  return modifiers;
}

}  // namespace kv::platform::ui
