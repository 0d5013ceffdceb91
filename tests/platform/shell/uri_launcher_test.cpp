/*
 * Checks that the desktop launcher reports failure with a reason, both for addresses it rejects
 * itself and for a scheme nothing handles.
 */
#include "platform/shell/uri_launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kv::platform {
namespace {

TEST(DesktopUriLauncher, RefusesAnAddressGioWouldReadDifferently) {
  const auto launcher = makeDesktopUriLauncher();
  using namespace std::string_view_literals;
  for (const std::string_view uri : {""sv, "https://example.org/\0evil"sv}) {
    std::string reason;
    EXPECT_FALSE(launcher->open(uri, &reason));
    EXPECT_EQ(reason, "the address is empty or holds a NUL character");
  }
}

TEST(DesktopUriLauncher, ASchemeWithoutAHandlerFailsWithGiosReason) {
  const auto launcher = makeDesktopUriLauncher();
  std::string reason;
  EXPECT_FALSE(launcher->open("kalvenor-test-unhandled-scheme:page", &reason));
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace kv::platform
