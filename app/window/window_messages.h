// The messages the main window posts to itself and the ids and periods of its timers.
#pragma once

#include <cstdint>

#include "platform/ui/window_host.h"

namespace kv::ui {

// Posted by background work (wParam and lParam 0; the payload waits in the window object).
inline constexpr std::uint32_t kMsgOpenDroppedFiles = platform::ui::kWmApp + 0x524;
// The CAD import's worker: new progress is stored; the import's result is ready.
inline constexpr std::uint32_t kMsgCadImportProgress = platform::ui::kWmApp + 0x521;
inline constexpr std::uint32_t kMsgCadImportDone = platform::ui::kWmApp + 0x522;
inline constexpr std::uint32_t kMsgRepaint = platform::ui::kWmApp + 0x526;
// The background reference task has finished; its result waits in its future.
inline constexpr std::uint32_t kMsgXrefWorkDone = platform::ui::kWmApp + 0x527;
// Runs APPLOAD as if typed: the first-run offer.
inline constexpr std::uint32_t kMsgRunAppload = platform::ui::kWmApp + 0x525;
// Opens the Settings window once the click that asked for it has been handled, so the main
// window keeps painting while the modal window's loop runs.
inline constexpr std::uint32_t kMsgShowSettings = platform::ui::kWmApp + 0x52A;

// Timer ids the window has always used.
inline constexpr std::uint32_t kTimerAutosave = 16971;
inline constexpr std::uint32_t kTimerEdgeAutoPan = 17488;
inline constexpr std::uint32_t kTimerFirstRunAppload = 19540;
inline constexpr std::uint32_t kTimerThemeAnimation = 19733;
inline constexpr std::uint32_t kThemeAnimationPeriodMs = 16;
inline constexpr std::uint32_t kTimerFeedPoll = 20047;
inline constexpr std::uint32_t kTimerSunHorizonFade = 21076;
inline constexpr std::uint32_t kTimerDwgGpuScene = 18243;
inline constexpr std::uint32_t kDwgGpuScenePollMs = 250;
inline constexpr std::uint32_t kTimerMviewCompare = 21575;
inline constexpr std::uint32_t kMviewPollPeriodMs = 125;
// Collects the background reference task's result while one may be outstanding.
inline constexpr std::uint32_t kTimerXrefWork = 22610;
inline constexpr std::uint32_t kXrefWorkPollMs = 33;

// With memory profiling on, the memory line once the window idles after a CAD import.
inline constexpr std::uint32_t kTimerImportIdleMemory = 19792;
inline constexpr std::uint32_t kImportIdleMemoryPeriodMs = 2000;
// Re-resolves a resting cursor once the pointer stops: first after kHoverSettleMs, then every
// kHoverSettleRetryMs while the precise snap is still being worked out.
inline constexpr std::uint32_t kTimerHoverSnapSettle = 21326;
inline constexpr std::uint32_t kHoverSettleMs = 45;
inline constexpr std::uint32_t kHoverSettleRetryMs = 16;
inline constexpr std::uint32_t kTimerCaretBlink = 21592;
inline constexpr std::uint32_t kCaretBlinkPeriodMs = 500;
inline constexpr std::uint32_t kAutosavePollPeriodMs = 60000;
inline constexpr std::uint32_t kSunHorizonFadePeriodMs = 60000;
inline constexpr std::uint32_t kFirstRunApploadPeriodMs = 750;
// Painting: the text store's background build waits for the first frames.
inline constexpr std::uint32_t kTimerTextStoreBuild = 21572;
inline constexpr std::uint32_t kTextStoreBuildDelayMs = 2000;

}  // namespace kv::ui
