// The test drawings of tests/dwg/bridge/test_drawings.mjs, written as DWG files at test time:
// by the bridge program's writer from DXF, or by the tests' own DWG writer where DXF cannot say
// them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/process/restricted_process.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

inline std::filesystem::path writeTestDwg(const TempDir& dir, const std::string& kind) {
  const std::filesystem::path target = dir / (kind + ".dwg");
  platform::RestrictedProcess process;
  EXPECT_TRUE(platform::launchRestrictedProcess(
      process,
      {KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/tests/dwg/bridge/write_test_dwg.mjs", kind,
       target.string(), KV_DWG_BRIDGE_PROGRAM},
      dir.path()));
  EXPECT_EQ(process.wait(std::chrono::seconds(60)), 0);
  return target;
}

}  // namespace kv::test
