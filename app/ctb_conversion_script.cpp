#include "app/ctb_conversion_script.h"

#include <string>
#include <system_error>
#include <vector>

#include "dwg/convert/bridge_supervision.h"
#include "exchange/artwork/artwork_import.h"
#include "platform/paths/executable_path.h"

namespace kv {

bool runCtbConversionScript(const std::filesystem::path& ctb, const std::filesystem::path& output,
                            const CtbConversionSettings& settings) {
  std::filesystem::path script = settings.script;
  if (script.empty()) script = executableDirectory() / "tools" / "ctb_to_kvplot.py";
  // A script that cannot be found, for whatever reason, counts as missing: the import then
  // fails with the reader's text.
  std::error_code error;
  if (!std::filesystem::exists(script, error) || error) return false;
  std::vector<std::string> argv = pythonInterpreterCommand();
  argv.push_back(std::filesystem::absolute(script, error).string());
  argv.push_back(std::filesystem::absolute(ctb, error).string());
  argv.push_back(std::filesystem::absolute(output, error).string());
  if (error) return false;
  std::uint32_t exitCode = 1;
  return runProcessAndWait(argv, output.parent_path(), exitCode, settings.timeLimit) &&
         exitCode == 0;
}

}  // namespace kv
