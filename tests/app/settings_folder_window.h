// A window whose preferences file lives in a folder of its own, driven by typed window commands.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {

struct SettingsFolderWindow {
  SettingsFolderWindow() : w(96, folder / "ui_settings.ini") {}

  // Runs one window command line and answers the status line it left.
  std::string run(const std::string& line) {
    EXPECT_TRUE(w.window.runGuiCommand(line)) << line;
    return w.window.statusText;
  }
  std::string settings() const { return test::readFileBytes(folder / "ui_settings.ini"); }

  test::TempDir folder;
  CreatedWindow w;
};

}  // namespace kv::ui
