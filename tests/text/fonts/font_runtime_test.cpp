/*
 * Runs the font runtime against program folders with both fonts, a mislabelled one, the main font
 * alone or nothing at all. Each test calls initialize and then checks what the runtime holds: a
 * collection, its files and the interface family name after success, none of them after failure.
 * Where standard error is captured, the whole text is compared, so an extra or changed message
 * fails the test too.
 */
#include "text/fonts/font_runtime.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv::ui {
namespace {

using test::kNanumGothicFile;
using test::kOsifontFile;
using test::ProgramFonts;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(FontRuntime, LoadsTheShippedFontsAndNamesTheInterfaceFamily) {
  const ProgramFonts fonts = test::shippedFonts();
  FontRuntime runtime;
  CaptureStderr();
  ASSERT_TRUE(runtime.initialize(fonts.programFolder()));
  EXPECT_EQ(GetCapturedStderr(), "");
  ASSERT_NE(runtime.collection(), nullptr);
  EXPECT_TRUE(runtime.collection()->hasFamily("NanumGothic"));
  EXPECT_TRUE(runtime.collection()->hasFamily("osifont"));
  EXPECT_EQ(runtime.uiFamilyName(), "NanumGothic");
  EXPECT_EQ(runtime.fontFiles().size(), 2u);
  // Only the program's files are known: no system family comes through.
  EXPECT_FALSE(runtime.collection()->hasFamily("DejaVu Sans"));
}

TEST(FontRuntime, RefusesFilesThatDoNotHoldTheMainFamily) {
  // Accepted by its name, but the face inside is osifont.
  const ProgramFonts fonts{{kOsifontFile, "NanumGothic.ttf"}};
  FontRuntime runtime;
  CaptureStderr();
  EXPECT_FALSE(runtime.initialize(fonts.programFolder()));
  EXPECT_EQ(GetCapturedStderr(),
            "[Kalvenor NativeText] bundled NanumGothic family missing from custom collection\n");
  // The file was found and loaded before its family proved wrong, yet nothing of that attempt may
  // stay behind.
  EXPECT_EQ(runtime.collection(), nullptr);
  EXPECT_TRUE(runtime.fontFiles().empty());
  EXPECT_EQ(runtime.uiFamilyName(), "");
}

TEST(FontRuntime, WarnsWithoutOsifontAndGoesOn) {
  const ProgramFonts fonts{{kNanumGothicFile, "NanumGothic.ttf"}};
  FontRuntime runtime;
  CaptureStderr();
  // Only the main family is required; a missing osifont costs a warning, not the start.
  EXPECT_TRUE(runtime.initialize(fonts.programFolder()));
  EXPECT_EQ(GetCapturedStderr(),
            "[Kalvenor NativeText] bundled OSIFont missing; technical glyph coverage reduced\n");
  EXPECT_FALSE(runtime.collection()->hasFamily("osifont"));
  EXPECT_EQ(runtime.uiFamilyName(), "NanumGothic");
}

TEST(FontRuntime, HoldsNothingWithoutFontFolderAndRebuildsOnRequest) {
  test::TempDir empty;
  FontRuntime runtime;
  EXPECT_FALSE(runtime.initialize(empty.path()));
  EXPECT_EQ(runtime.collection(), nullptr);
  EXPECT_TRUE(runtime.fontFiles().empty());

  const ProgramFonts fonts = test::shippedFonts();
  ASSERT_TRUE(runtime.initialize(fonts.programFolder()));
  // The identity is kept as a number because the second initialize, made without a release in
  // between, replaces the collection. A new identity is what lets outline caches keyed on it drop
  // their old entries.
  const std::uint64_t first = runtime.collection()->identity();
  ASSERT_TRUE(runtime.initialize(fonts.programFolder()));
  EXPECT_NE(runtime.collection()->identity(), first);
  runtime.releaseFonts();
  EXPECT_EQ(runtime.collection(), nullptr);
  EXPECT_EQ(runtime.uiFamilyName(), "");
}

}  // namespace
}  // namespace kv::ui
