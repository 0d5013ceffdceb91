// The DWG bridge program. "--convert-dxf --input <dxf> --output <dwg> [--error-log <file>]"
// writes the DXF drawing as a DWG R2000 file; every other command line goes unchanged to the
// Node.js decoder (kalvenor_dwg_bridge.mjs), whose exit code becomes this program's. The decoder
// is the copy the build placed beside this program (dwg-bridge/), else the source tree's.
//
// Exit codes of the conversion: 0 written; 2 a malformed command line; 3 the conversion failed
// (the error log, when given, and standard error say why).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dwg/writer/dxf_to_dwg.h"
#include "platform/paths/executable_path.h"
#include "platform/process/restricted_process.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitConversionFailed = 3;
constexpr int kExitDecoderNotStarted = 150;

// The decoder is supervised by the program that started this one, which ends both of us when
// its watchdog fires; this limit is only the backstop for a run that nobody watches.
constexpr std::chrono::hours kDecoderBackstopLimit{4};

struct ConvertArguments {
  std::string input;
  std::string output;
  std::string errorLog;
};

bool parseConvertArguments(const std::vector<std::string_view>& args, ConvertArguments& parsed,
                           std::string& problem) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view option = args[i];
    std::string* target = option == "--input"       ? &parsed.input
                          : option == "--output"    ? &parsed.output
                          : option == "--error-log" ? &parsed.errorLog
                                                    : nullptr;
    if (!target) {
      problem = "unknown argument: " + std::string(option);
      return false;
    }
    if (i + 1 >= args.size()) {
      problem = "missing value after " + std::string(option);
      return false;
    }
    *target = std::string(args[++i]);
  }
  if (parsed.input.empty() || parsed.output.empty()) {
    problem = parsed.input.empty() ? "missing --input" : "missing --output";
    return false;
  }
  return true;
}

int fail(const std::string& errorLog, const std::string& message, int exitCode) {
  std::fprintf(stderr, "kalvenor-dwg-bridge: %s\n", message.c_str());
  if (!errorLog.empty()) {
    std::ofstream log(errorLog, std::ios::trunc);
    log << message << '\n';
  }
  return exitCode;
}

int convert(const std::vector<std::string_view>& args) {
  ConvertArguments parsed;
  std::string problem;
  if (!parseConvertArguments(args, parsed, problem)) return fail("", problem, kExitUsage);
  std::string reason;
  if (!kv::dwg::convertDxfToDwg(parsed.input, parsed.output, &reason))
    return fail(parsed.errorLog, reason.empty() ? "DXF to DWG conversion failed" : reason,
                kExitConversionFailed);
  return 0;
}

// Where the build copies the decoder, relative to the folder of this program.
constexpr const char* kDecoderBesideProgram = "dwg-bridge/kalvenor_dwg_bridge.mjs";

std::string decoderScript() {
  std::filesystem::path program;
  std::error_code missing;
  if (kv::platform::executablePath(&program)) {
    const std::filesystem::path beside = program.parent_path() / kDecoderBesideProgram;
    if (std::filesystem::is_regular_file(beside, missing)) return beside.string();
  }
  return KV_DWG_BRIDGE_SCRIPT;
}

int decode(int argc, char** argv) {
  std::vector<std::string> command = {KV_NODE_EXECUTABLE, decoderScript()};
  for (int i = 1; i < argc; ++i)
    command.emplace_back(argv[i]);
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::current_path(ignored);
  kv::platform::RestrictedProcess decoder;
  if (!kv::platform::launchRestrictedProcess(decoder, std::move(command), folder)) {
    std::fprintf(stderr, "kalvenor-dwg-bridge: cannot start the decoder\n");
    return kExitDecoderNotStarted;
  }
  const int code = decoder.wait(kDecoderBackstopLimit);
  return code & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--convert-dxf") return convert(args);
  return decode(argc, argv);
}
