// The messages a window procedure receives. Ids, timer ids and the private WM_APP range keep the
// numbers the window code was written against, so handlers read the same on every back end.
#pragma once

#include <cstdint>
#include <string>

namespace kv::platform::ui {

class PaintContext;

inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmSize = 0x0005;
inline constexpr std::uint32_t kWmKillFocus = 0x0008;
inline constexpr std::uint32_t kWmPaint = 0x000F;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmKeyDown = 0x0100;
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmChar = 0x0102;
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
// The command line's input method opens and closes a composition (preedit).
inline constexpr std::uint32_t kWmImeStartComposition = 0x010D;
inline constexpr std::uint32_t kWmImeEndComposition = 0x010E;
inline constexpr std::uint32_t kWmCommand = 0x0111;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmDropFiles = 0x0233;
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;
inline constexpr std::uint32_t kWmApp = 0x8000;

// WM_COMMAND notifications of the command-line entry (high word of wParam).
inline constexpr std::uint32_t kEnChange = 0x0300;
inline constexpr std::uint32_t kEnUpdate = 0x0400;
// The command line's child id; WM_COMMAND from it carries it in the low word of wParam and in
// lParam.
inline constexpr std::int64_t kCommandLineId = 2100;

// Keyboard state at the time of a key message.
inline constexpr std::uint32_t kModifierShift = 1u << 0;
inline constexpr std::uint32_t kModifierControl = 1u << 1;
inline constexpr std::uint32_t kModifierAlt = 1u << 2;

// lParam bit of a key press that repeats a press not yet released.
inline constexpr std::int64_t kKeyRepeatBit = std::int64_t{1} << 30;

struct WindowMessage {
  std::uint32_t id = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint32_t modifiers = 0;  // key messages
  // WM_DROPFILES: the dropped "text/uri-list" exactly as it arrived.
  const std::string* droppedUriList = nullptr;
  // WM_PAINT: the surface of the client area, valid during the call only.
  PaintContext* paint = nullptr;
};

inline constexpr std::int64_t packSize(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::int64_t>((width & 0xFFFF) | (height & 0xFFFF) << 16);
}

}  // namespace kv::platform::ui
