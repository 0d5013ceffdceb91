// Running the ezdxf scripts that write the tests' drawings with Debian's interpreter, which sees
// python3-ezdxf (an optional test package: without it the callers skip).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/restricted_process.h"

namespace kv::test {

enum class EzdxfFixture { kWritten, kNoPython, kNoEzdxf, kFailed };

// Runs the script of the DXF test folder with the arguments, in folder.
inline EzdxfFixture runEzdxfScript(const std::string& script, std::vector<std::string> arguments,
                                   const std::filesystem::path& folder) {
  constexpr const char* kPython = "/usr/bin/python3";
  constexpr int kNoEzdxfExitCode = 3;
  if (!std::filesystem::exists(kPython)) return EzdxfFixture::kNoPython;
  std::vector<std::string> command{kPython, std::string(KV_DXF_TEST_SCRIPTS "/") + script};
  command.insert(command.end(), arguments.begin(), arguments.end());
  platform::RestrictedProcess process;
  if (!platform::launchRestrictedProcess(process, command, folder)) return EzdxfFixture::kFailed;
  const int exitCode = process.wait(std::chrono::seconds(60));
  if (exitCode == kNoEzdxfExitCode) return EzdxfFixture::kNoEzdxf;
  return exitCode == 0 ? EzdxfFixture::kWritten : EzdxfFixture::kFailed;
}

// Writes folder/decode.dxf and folder/decode.json.
inline EzdxfFixture writeEzdxfDecodeFixture(const std::filesystem::path& folder) {
  return runEzdxfScript("ezdxf_decode_fixture.py", {folder.string()}, folder);
}

// Writes folder/<kind>.dxf, a drawing of one of the kinds ezdxf_kinds_fixture.py knows.
inline EzdxfFixture writeEzdxfKindFixture(const std::filesystem::path& folder,
                                          const std::string& kind) {
  return runEzdxfScript("ezdxf_kinds_fixture.py", {folder.string(), kind}, folder);
}

}  // namespace kv::test
