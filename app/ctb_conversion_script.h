// Our CTB converter "tools/ctb_to_kvplot.py": a CTB the built-in reader refuses turned into a
// native plot table by the script, run restricted with a time limit.
#pragma once

#include <chrono>
#include <filesystem>

namespace kv {

// A script still running after this long is ended with everything it started.
inline constexpr std::chrono::milliseconds kCtbScriptTimeLimit = std::chrono::seconds(60);
// The script's output in its request folder.
inline constexpr char kCtbImportOutputName[] = "kalvenor_import.kvplot";

struct CtbConversionSettings {
  // Empty: "tools/ctb_to_kvplot.py" beside the executable.
  std::filesystem::path script;
  std::chrono::milliseconds timeLimit = kCtbScriptTimeLimit;
};

// Runs the script (through pythonInterpreterCommand) on the CTB with the output path, both made
// absolute, in the output's folder. True when it ended by itself with exit code 0; false when
// the script is missing (nothing starts), the interpreter cannot start, the script fails or the
// time limit ends it.
bool runCtbConversionScript(const std::filesystem::path& ctb, const std::filesystem::path& output,
                            const CtbConversionSettings& settings = {});

}  // namespace kv
