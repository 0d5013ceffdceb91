// Running the ezdxf script that writes the every-kind drawing and its expected outcomes.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/process/restricted_process.h"

namespace kv::test {

enum class EzdxfFixture { kWritten, kNoPython, kNoEzdxf, kFailed };

// Writes folder/decode.dxf and folder/decode.json with Debian's interpreter, which sees
// python3-ezdxf (an optional test package: without it the callers skip).
inline EzdxfFixture writeEzdxfDecodeFixture(const std::filesystem::path& folder) {
  constexpr const char* kPython = "/usr/bin/python3";
  constexpr int kNoEzdxfExitCode = 3;
  if (!std::filesystem::exists(kPython)) return EzdxfFixture::kNoPython;
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(
          process, {kPython, KV_DXF_TEST_SCRIPTS "/ezdxf_decode_fixture.py", folder.string()},
          folder))
    return EzdxfFixture::kFailed;
  const int exitCode = process.wait(std::chrono::seconds(60));
  if (exitCode == kNoEzdxfExitCode) return EzdxfFixture::kNoEzdxf;
  return exitCode == 0 ? EzdxfFixture::kWritten : EzdxfFixture::kFailed;
}

}  // namespace kv::test
