/*
 * Checks the theme names and colour tables, and the animator that moves the window palette from
 * one theme to another. A switch names its target with animateTo, then step or tick moves the
 * colours on until the animator reports that it has settled. The applied theme changes at the
 * start of a switch, while currentPalette follows gradually. Colours are compared as whole
 * palettes where they must match exactly, and channel by channel where rounding may differ.
 */
#include "app/shell/theme/theme_animator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/shell/theme/ui_theme.h"

namespace kv::ui {
namespace {

TEST(UiTheme, NamesCycleAndPalettesFollowTheIdWithLightForUnknownIds) {
  EXPECT_EQ(themeName(UiTheme::Dark), "DARK");
  EXPECT_EQ(themeName(UiTheme::Coral), "CORAL");
  EXPECT_EQ(themeName(static_cast<UiTheme>(9)), "LIGHT");
  UiTheme theme = UiTheme::Light;
  const UiTheme expected[] = {UiTheme::Lavender, UiTheme::Coral, UiTheme::Dark, UiTheme::Light};
  for (const UiTheme next : expected) {
    theme = nextTheme(theme);
    EXPECT_EQ(theme, next);
  }
  // 7 is not a theme, so the cycle restarts at Light instead of going on to 8.
  EXPECT_EQ(nextTheme(static_cast<UiTheme>(7)), UiTheme::Light);
  EXPECT_EQ(themePalette(UiTheme::Dark).windowBackground, 0x454545u);
  EXPECT_EQ(themePalette(UiTheme::Lavender).highlight, 0xBD853Fu);
  EXPECT_EQ(themePalette(UiTheme::Coral).border, 0xE1CAC0u);
  EXPECT_EQ(themePalette(static_cast<UiTheme>(200)), themePalette(UiTheme::Light));
}

// The dialogs' fourteen-colour palettes, entry by entry as the dialogs were designed.
TEST(UiTheme, DialogPalettesOfEveryThemeIndex) {
  const struct {
    std::uint8_t index;
    DialogPalette colours;
  } cases[] = {
      {1,
       {0x454545, 0x505050, 0x5A5A5A, 0x3D3D3D, 0xF2F0E9, 0xC8C6C0, 0x69B39D, 0x355F53, 0x232323,
        0xE8ECEA, 0x808784, 0xFF00FF, 0xD4B36D, 0x686868}},
      {2,
       {0xEEEAF6, 0xF7F4FC, 0xFCFAFF, 0xF2EEFA, 0x362852, 0x635877, 0x7B5DB7, 0xDFD4F1, 0x232323,
        0xE8ECEA, 0x6C7471, 0xFF00FF, 0xBD853F, 0xD5CBE6}},
      {3,
       {0xFCECE4, 0xFFF6F1, 0xFFFAF7, 0xFFF0E9, 0x51332C, 0x806358, 0xC96C5E, 0xF4D7CF, 0x232323,
        0xE8ECEA, 0x6C7471, 0xFF00FF, 0xA87937, 0xE1CAC0}},
      {0,
       {0xF6F3EB, 0xFBF9F4, 0xFFFFFF, 0xF7F5EF, 0x124337, 0x50655F, 0x4F9B84, 0xD9E9E2, 0x232323,
        0xE8ECEA, 0x6C7471, 0xFF00FF, 0xC8A35B, 0xD8D4CA}},
  };
  for (const auto& c : cases) {
    // Adds the theme index to a failure message, which would otherwise not say which palette was
    // wrong.
    SCOPED_TRACE(static_cast<int>(c.index));
    EXPECT_EQ(dialogPalette(c.index), c.colours);
  }
  // Any other index is LIGHT.
  EXPECT_EQ(dialogPalette(4), dialogPalette(0));
  EXPECT_EQ(dialogPalette(255), dialogPalette(0));
}

TEST(ThemeAnimator, ChannelsAreRedGreenBlueOfEverySlotInOrder) {
  // Each slot takes three places, so a channel sits at 3 * slot + 0, 1 or 2. Slot 4's green is at
  // 13, and 29 is 3 * 9 + 2, the blue of slot 9. Reordering the palette's slots moves these
  // positions.
  const auto channels = ThemeAnimator::toChannels(themePalette(UiTheme::Light));
  EXPECT_EQ(channels[0], 0xF6);
  EXPECT_EQ(channels[2], 0xEB);
  EXPECT_EQ(channels[3 * 4 + 1], 0x43);  // text, green
  EXPECT_EQ(channels[29], 0xCA);         // border, blue
}

TEST(ThemeAnimator, SettledSwitchEqualsTheTargetPaletteExactly) {
  ThemeAnimator animator;
  EXPECT_EQ(animator.currentPalette(), themePalette(UiTheme::Light));
  animator.animateTo(UiTheme::Dark);
  EXPECT_TRUE(animator.animating());
  EXPECT_EQ(animator.appliedTheme(), UiTheme::Dark);
  int steps = 0;
  // step returns true while colours are still moving, so the loop ends on the step that settles.
  // The limit makes an animation that never settles fail instead of hanging the test.
  while (animator.step(0.016)) {
    ASSERT_LT(++steps, 1000);
  }
  // More than five steps of 16 ms shows that the colours moved gradually and did not jump.
  EXPECT_GT(steps, 5);
  EXPECT_FALSE(animator.animating());
  EXPECT_EQ(animator.currentPalette(), themePalette(UiTheme::Dark));
}

TEST(ThemeAnimator, SwitchingBackMidwayReversesWithoutAJump) {
  // Taken before the animator exists, so that the measured time covers at least all the real time
  // the animator itself can count between its two switches.
  const auto start = std::chrono::steady_clock::now();
  ThemeAnimator animator;
  animator.animateTo(UiTheme::Dark);
  animator.step(0.05);
  const ThemePalette midway = animator.currentPalette();
  EXPECT_NE(midway, themePalette(UiTheme::Light));
  EXPECT_NE(midway, themePalette(UiTheme::Dark));
  animator.animateTo(UiTheme::Light);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The switch moves the palette on toward Dark only by the time that passed since the first
  // switch: no further than an animator stepped by all of that time, and never back.
  ThemeAnimator further;
  // Follows the same path for the 0.05 s and then for the whole measured time, which makes it the
  // furthest point the first animator may have reached.
  further.animateTo(UiTheme::Dark);
  further.step(0.05);
  further.step(elapsed);
  const auto before = ThemeAnimator::toChannels(midway);
  const auto after = ThemeAnimator::toChannels(animator.currentPalette());
  const auto bound = ThemeAnimator::toChannels(further.currentPalette());
  // A channel may rise or fall on its way to Dark, so the lower and upper bounds are picked per
  // channel. The extra 1 on each side allows for rounding to whole channel values.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_GE(after[i], std::min(before[i], bound[i]) - 1) << i;
    EXPECT_LE(after[i], std::max(before[i], bound[i]) + 1) << i;
  }
  while (animator.step(0.016)) {
  }
  EXPECT_EQ(animator.currentPalette(), themePalette(UiTheme::Light));
}

TEST(ThemeAnimator, StepLimitsAndIgnoresBadTimes) {
  ThemeAnimator longStep;
  longStep.animateTo(UiTheme::Coral);
  ThemeAnimator oneSecond;
  oneSecond.animateTo(UiTheme::Coral);
  // A step of 5 s must give the same palette as one of 1 s, so a long stall moves the colours no
  // further than one second would.
  longStep.step(5.0);
  oneSecond.step(1.0);
  EXPECT_EQ(longStep.currentPalette(), oneSecond.currentPalette());

  ThemeAnimator frozen;
  frozen.animateTo(UiTheme::Dark);
  // A negative or NaN time moves nothing, yet step still returns true because the switch to Dark
  // is pending.
  EXPECT_TRUE(frozen.step(-1.0));
  EXPECT_TRUE(frozen.step(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(frozen.currentPalette(), themePalette(UiTheme::Light));
}

TEST(ThemeAnimator, SwitchToTheAppliedThemeOrImmediateSetDoesNotAnimate) {
  ThemeAnimator animator;
  // A new animator already stands on Light, so this switch has nothing to do.
  animator.animateTo(UiTheme::Light);
  EXPECT_FALSE(animator.animating());
  EXPECT_FALSE(animator.step(0.016));
  animator.setImmediate(UiTheme::Lavender);
  EXPECT_FALSE(animator.animating());
  EXPECT_EQ(animator.appliedTheme(), UiTheme::Lavender);
  EXPECT_EQ(animator.currentPalette(), themePalette(UiTheme::Lavender));
}

TEST(ThemeAnimator, TickPublishesTheLivePalette) {
  ThemeAnimator animator;
  // The live palette is shared by the whole process, so it is set to a known value here and put
  // back to Light at the end, keeping other tests independent of this one.
  publishLivePalette(themePalette(UiTheme::Light));
  EXPECT_FALSE(animator.tick());
  animator.animateTo(UiTheme::Dark);
  EXPECT_TRUE(animator.tick());
  EXPECT_EQ(livePalette(), animator.currentPalette());
  publishLivePalette(themePalette(UiTheme::Light));
}

}  // namespace
}  // namespace kv::ui
