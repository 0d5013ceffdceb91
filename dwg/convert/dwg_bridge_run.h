// One run of the DWG bridge program: locating it, the request folder it works in, and the run
// that turns a DWG into a staging file, retried once single-threaded when that may help.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dwg/dwg_import_options.h"

namespace kv {

inline constexpr const char* kDwgBridgeProgramName = "kalvenor-dwg-bridge";

// KALVENOR_DWG_BRIDGE when it names something that exists, else "kalvenor-dwg-bridge" beside
// the running program when it exists, else an empty path. Throws std::filesystem::error when an
// existence test fails for another reason than a missing file.
std::filesystem::path findDwgBridge();

// A fresh request folder in the private workspace; an empty path on any failure.
std::filesystem::path tryCreateRequestDirectory();

// A request folder of the workspace, removed with its contents (errors ignored) when released
// or destroyed.
class RequestFolder {
 public:
  RequestFolder() = default;
  ~RequestFolder() { release(); }
  RequestFolder(const RequestFolder&) = delete;
  RequestFolder& operator=(const RequestFolder&) = delete;

  // False when no folder could be made.
  bool create();
  void release();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The bridge's argument vector for one attempt; workers 0 leaves the count to the bridge.
std::vector<std::string> bridgeArguments(const std::filesystem::path& bridge,
                                         const std::filesystem::path& dwg,
                                         const std::filesystem::path& staging,
                                         std::uint64_t requestId, std::uint32_t workers,
                                         bool boundedMemory, std::uint32_t batchEntities);

// What a failed bridge run means to the person who opened the drawing.
struct DwgBridgeFailure {
  enum class Kind : std::uint8_t {
    kOther,           // the reason is the bridge's own line
    kUnreadable,      // the decoder could not read the file
    kRuntimeMissing,  // Node.js or the decoder's packages are missing
    kOutOfMemory,
  };
  Kind kind = Kind::kOther;
  // The bridge's error-log line of the last attempt; may be empty.
  std::string reason;
};

// One line for the person who opened the drawing: what is wrong, and what to do where they can.
std::string dwgBridgeFailureText(const DwgBridgeFailure& failure);

// Runs the bridge on dwg into staging (in a fresh request folder, which is the child's working
// folder). True when the bridge exited with 0 and the staging file exists. A failure that may
// come from parallel decoding is retried once with one worker; error then receives one line of
// the details and failure, when given, what they mean. timeoutMs 0 or 0xFFFFFFFF arms no
// watchdog. Path conversion errors are thrown.
bool bridgeToStaging(const std::filesystem::path& bridge, const std::filesystem::path& dwg,
                     const std::filesystem::path& staging, std::uint64_t requestId,
                     std::uint32_t workers, bool boundedMemory, std::uint32_t batchEntities,
                     std::uint32_t timeoutMs, const DwgImportOptions* options, std::string* error,
                     DwgBridgeFailure* failure = nullptr);

}  // namespace kv
