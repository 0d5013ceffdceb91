// PDF and AI artwork into a drawing through our converter script "tools/pdf_ai_import.py": the
// script writes the artwork interchange file in a private staging folder, which is then read
// all-or-nothing into the drawing.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/artwork/artwork_interchange.h"

namespace kv {

class Document;

// A script still running after this long is ended with everything it started.
inline constexpr std::chrono::milliseconds kArtworkHelperTimeLimit = std::chrono::minutes(10);
// The script's explanation of a failure is read up to this size.
inline constexpr std::size_t kMaxArtworkErrorBytes = 4096;
// Names the interpreter that runs the script: a path (made absolute) or a name found on PATH.
inline constexpr char kArtworkPythonVariable[] = "KALVENOR_PYTHON";

struct ArtworkImportSettings {
  // Empty: "tools/pdf_ai_import.py" beside the executable.
  std::filesystem::path script;
  std::chrono::milliseconds timeLimit = kArtworkHelperTimeLimit;
};

// The interpreter that runs our Python scripts, with its own arguments: $KALVENOR_PYTHON (a path
// made absolute, or a name found on PATH), else "/usr/bin/python3 -I".
std::vector<std::string> pythonInterpreterCommand();

// Converts the artwork and adds it to the drawing on new "Import/" layers, selected. False with
// the reason in *error (when given) and the drawing untouched; no exception escapes. The staging
// folder is gone afterwards whatever the outcome.
bool importArtworkFile(Document& document, const std::filesystem::path& artwork,
                       ArtworkImportReport* report, std::string* error,
                       const ArtworkImportSettings& settings = {});

}  // namespace kv
