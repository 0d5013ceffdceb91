// The console program's session: one drawing and its command runtime, fed line by line. The
// file commands (artwork, SVG, DWG and DXF import, SVG and DWG export, native save and load) are
// answered here; every other line goes to the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {

// Longer input lines are refused rather than held.
inline constexpr std::size_t kMaxCliLineBytes = 1 << 20;

// "AVX2" for level 1, "AVX-512" for level 2, "Scalar" for any other.
std::string_view cliSimdLevelName(std::uint8_t level);

class CliSession {
 public:
  explicit CliSession(std::ostream& out);
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  void printBanner();
  // The runtime's prompt and one blank, flushed.
  void printPrompt();
  // One line as read, without its line end; false when it ends the session.
  bool handleLine(std::string_view line);

  const Document& document() const { return document_; }

 private:
  bool runBuiltIn(std::string_view line, const std::vector<std::string>& tokens);
  // False, after the error line, for a name the file system would cut at a NUL byte.
  bool acceptsFileName(std::string_view path);
  void importArtwork(const std::string& path);
  void importSvg(const std::string& path);
  // The DWG import when dwg is set, else the DXF import; either replaces the drawing.
  void importDrawing(const std::string& path, bool dwg);
  void exportSvg(const std::string& path);
  void exportDwgFile(std::string path);
  void save(const std::string& path);
  void load(const std::string& path);
  void printReply(const CommandReply& reply);
  void printError(const std::string& reason);
  // After a built-in changed the drawing the running command's ids may name other entities.
  void drawingReplaced();

  std::ostream& out_;
  Document document_;
  CommandRuntime runtime_;
};

// Reads lines until the end of input or QUIT. 0 at the end, 1 when standard output failed.
int runCliSession(std::istream& in, std::ostream& out);

}  // namespace kv
