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
// Mouse messages. Points are client pixels packed with packPoint (the wheel's too, where the
// system would give screen coordinates); Shift and Ctrl are in `modifiers`.
// wParam 0: the application lost the keyboard focus to another window; 1: it got it back.
inline constexpr std::uint32_t kWmActivateApp = 0x001C;
// Asked on every pointer move before WM_MOUSEMOVE, lParam kHitClient: the procedure sets the
// cursor (WindowHost::setCursor) and claims the message; a passed one shows the cross-hair.
inline constexpr std::uint32_t kWmSetCursor = 0x0020;
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
// A second press in quick succession: it follows that press's button-down message.
inline constexpr std::uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMButtonUp = 0x0208;
inline constexpr std::uint32_t kWmMButtonDblClk = 0x0209;
// wParam: the signed delta (wheelDelta), kWheelNotch per notch, positive away from the user.
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;
// The system took the mouse capture (a broken grab); the release of the button is not coming.
inline constexpr std::uint32_t kWmCaptureChanged = 0x0215;
// The pointer left the canvas (no point).
inline constexpr std::uint32_t kWmMouseLeave = 0x02A3;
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

inline constexpr std::int64_t kHitClient = 1;
inline constexpr int kWheelNotch = 120;

// Keyboard state at the time of a key or mouse message.
inline constexpr std::uint32_t kModifierShift = 1u << 0;
inline constexpr std::uint32_t kModifierControl = 1u << 1;
inline constexpr std::uint32_t kModifierAlt = 1u << 2;

// lParam bit of a key press that repeats a press not yet released.
inline constexpr std::int64_t kKeyRepeatBit = std::int64_t{1} << 30;

struct WindowMessage {
  std::uint32_t id = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint32_t modifiers = 0;  // key and mouse messages
  // WM_DROPFILES: the dropped "text/uri-list" exactly as it arrived.
  const std::string* droppedUriList = nullptr;
  // WM_PAINT: the surface of the client area, valid during the call only.
  PaintContext* paint = nullptr;
};

inline constexpr std::int64_t packSize(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::int64_t>((width & 0xFFFF) | (height & 0xFFFF) << 16);
}

// A client point in lParam: x in the low 16 bits, y in the next 16, each signed, so that a point
// left of or above the window (while the mouse is captured) keeps its sign.
inline constexpr std::int64_t packPoint(std::int32_t x, std::int32_t y) {
  return static_cast<std::int64_t>(static_cast<std::uint16_t>(x) |
                                   static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
}
inline constexpr std::int32_t pointX(std::int64_t lParam) {
  return static_cast<std::int16_t>(lParam & 0xFFFF);
}
inline constexpr std::int32_t pointY(std::int64_t lParam) {
  return static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}
inline constexpr std::uint64_t packWheelDelta(std::int32_t delta) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(delta)) << 16;
}
inline constexpr std::int32_t wheelDelta(std::uint64_t wParam) {
  return static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
}

}  // namespace kv::platform::ui
