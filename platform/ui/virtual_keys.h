// Key codes of key messages (wParam of WM_KEYDOWN and WM_KEYUP), whatever the toolkit's own codes.
#pragma once

#include <cstdint>
#include <span>

namespace kv::platform::ui {

inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkPrior = 0x21;
inline constexpr std::uint32_t kVkNext = 0x22;
inline constexpr std::uint32_t kVkEnd = 0x23;
inline constexpr std::uint32_t kVkHome = 0x24;
inline constexpr std::uint32_t kVkLeft = 0x25;
inline constexpr std::uint32_t kVkUp = 0x26;
inline constexpr std::uint32_t kVkRight = 0x27;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkInsert = 0x2D;
inline constexpr std::uint32_t kVkDelete = 0x2E;
// The '=' key, whose shifted character is the plus sign on many layouts.
inline constexpr std::uint32_t kVkEqualsKey = 0x3D;
inline constexpr std::uint32_t kVkAdd = 0x6B;       // keypad plus
inline constexpr std::uint32_t kVkSubtract = 0x6D;  // keypad minus
inline constexpr std::uint32_t kVkF1 = 0x70;
inline constexpr std::uint32_t kVkF2 = 0x71;
inline constexpr std::uint32_t kVkF3 = 0x72;
inline constexpr std::uint32_t kVkF4 = 0x73;
inline constexpr std::uint32_t kVkF5 = 0x74;
inline constexpr std::uint32_t kVkF6 = 0x75;
inline constexpr std::uint32_t kVkF7 = 0x76;
inline constexpr std::uint32_t kVkF8 = 0x77;
inline constexpr std::uint32_t kVkF9 = 0x78;
inline constexpr std::uint32_t kVkF10 = 0x79;
inline constexpr std::uint32_t kVkF11 = 0x7A;
inline constexpr std::uint32_t kVkF12 = 0x7B;
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;
inline constexpr std::uint32_t kVkOemPlus = 0xBB;   // the main keyboard's plus key
inline constexpr std::uint32_t kVkOemMinus = 0xBD;  // the main keyboard's minus key

// The key code of a toolkit key value: letters 'A'..'Z' (either case), digits '0'..'9', F1..F24
// and the keys above; 0 for keys without one. Shift_L and Shift_R give kVkShift.
std::uint32_t virtualKeyFromKeyval(std::uint32_t keyval);

// The key code of a key that virtualKeyFromKeyval leaves without one: the digit another level
// of the same key carries (the number row of a layout whose digits need Shift), else 0.
// levelKeyvals are the key values of the key's levels in the active group.
std::uint32_t digitKeyOfLevels(std::span<const std::uint32_t> levelKeyvals);

// The modifiers of a key message from the toolkit's modifier state. Alt counts only without
// AltGr: AltGr with a key types a character and is no shortcut.
std::uint32_t keyModifiersFromState(std::uint32_t state);

}  // namespace kv::platform::ui
