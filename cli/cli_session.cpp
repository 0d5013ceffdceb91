// The console program's line loop and built-in file commands.
#include "cli/cli_session.h"

#include <istream>
#include <ostream>
#include <vector>

#include "cli/cli_dxf_import.h"
#include "commands/runtime/command_line_text.h"
#include "core/path/utf8_path.h"
#include "core/product/product_version.h"
#include "core/simd/simd_levels.h"
#include "core/text/ascii_upper.h"
#include "document/visible_content.h"
#include "document_io/native/native_file.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/materialize/dwg_export.h"
#include "dwg/validation/dwg_validation_report.h"
#include "exchange/artwork/artwork_import.h"
#include "exchange/svg/svg_export.h"
#include "exchange/svg/svg_import.h"

namespace kv {
namespace {

constexpr char kFrontendRequired[] =
    "Error: this command requires a graphical frontend; no action was executed";

// The path of SAVE and LOAD: the rest of the line, without one pair of surrounding quotes.
std::string restOfLine(std::string_view line) {
  std::string_view path = line.substr(5);
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
    path = path.substr(1, path.size() - 2);
  return std::string(path);
}

bool isCadExchangeName(const std::filesystem::path& path) {
  const std::string extension = asciiUpperCopy(path.extension().string());
  return extension == ".DXF" || extension == ".DWG";
}

}  // namespace

std::string_view cliSimdLevelName(std::uint8_t level) {
  if (level == 1) return "AVX2";
  if (level == 2) return "AVX-512";
  return "Scalar";
}

CliSession::CliSession(std::ostream& out) : out_(out), runtime_(document_) {}

void CliSession::printBanner() {
  out_ << kProductName << " v" << kProductVersion << " CLI\n";
  out_ << "Cursor SIMD: " << cliSimdLevelName(cursorSimdLevel()) << "\n";
  out_ << "Type commands; Enter repeats last command; QUIT exits.\n";
}

void CliSession::printPrompt() {
  out_ << runtime_.prompt << ' ' << std::flush;
}

bool CliSession::handleLine(std::string_view line) {
  // A Windows text file's line ends in CR LF.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxCliLineBytes) {
    printError("command line too long");
    return true;
  }
  const std::string upper = asciiUpperCopy(line);
  if (upper == "QUIT") return false;
  const std::vector<std::string> tokens = tokenizeCommandLine(line);
  if (!runBuiltIn(line, tokens)) printReply(runtime_.execute(line));
  return true;
}

bool CliSession::runBuiltIn(std::string_view line, const std::vector<std::string>& tokens) {
  const std::string command = tokens.empty() ? std::string() : asciiUpperCopy(tokens.front());
  if (command == "IMPORTPDF" || command == "PDFIMPORT" || command == "IMPORTAI" ||
      command == "AIIMPORT") {
    if (tokens.size() != 2)
      out_ << "Usage: IMPORTPDF/IMPORTAI \"file path\"\n";
    else if (acceptsFileName(tokens[1]))
      importArtwork(tokens[1]);
    return true;
  }
  if (command == "IMPORTSVG" || command == "EXPORTSVG") {
    if (tokens.size() != 2) {
      out_ << "Usage: IMPORTSVG/EXPORTSVG \"file path\"\n";
      return true;
    }
    if (!acceptsFileName(tokens[1])) return true;
    if (command == "IMPORTSVG")
      importSvg(tokens[1]);
    else
      exportSvg(tokens[1]);
    return true;
  }
  if (command == "IMPORTDWG" || command == "IMPORTDXF") {
    if (tokens.size() != 2) {
      out_ << "Usage: IMPORTDWG/IMPORTDXF \"file path\"\n";
      return true;
    }
    if (!acceptsFileName(tokens[1])) return true;
    // A ".dxf" file is read as DXF whichever command names it.
    const std::string extension =
        asciiUpperCopy(std::filesystem::path(tokens[1]).extension().string());
    importDrawing(tokens[1], command == "IMPORTDWG" && extension != ".DXF");
    return true;
  }
  if (command == "EXPORTDWG") {
    if (tokens.size() != 2)
      out_ << "Usage: EXPORTDWG \"file path\"\n";
    else if (acceptsFileName(tokens[1]))
      exportDwgFile(tokens[1]);
    return true;
  }
  const std::string upper = asciiUpperCopy(line.substr(0, 5));
  if (upper == "SAVE " || upper == "LOAD ") {
    const std::string path = restOfLine(line);
    if (!acceptsFileName(path)) return true;
    if (upper == "SAVE ")
      save(path);
    else
      load(path);
    return true;
  }
  return false;
}

bool CliSession::acceptsFileName(std::string_view path) {
  if (!holdsNulByte(path)) return true;
  printError(kNulInFileNameReason);
  return false;
}

void CliSession::importArtwork(const std::string& path) {
  ArtworkImportReport report;
  std::string error;
  if (!importArtworkFile(document_, path, &report, &error)) return printError(error);
  drawingReplaced();
  out_ << "Imported " << report.objectsImported << " objects; lineweight removed\n";
  for (const std::string& note : report.notes)
    out_ << "Warning: " << note << "\n";
}

void CliSession::importSvg(const std::string& path) {
  SvgImportReport report;
  std::string error;
  if (!importSvgFile(document_, path, &report, &error)) return printError(error);
  drawingReplaced();
  out_ << "Imported " << report.entities << " SVG entities\n";
  for (const std::string& warning : report.warnings)
    out_ << "Warning: " << warning << "\n";
}

void CliSession::importDrawing(const std::string& path, bool dwg) {
  // Both imports work on a document of their own and replace the drawing only when they
  // succeeded. The DWG import gets no report path: the console writes no JSON report.
  DwgValidationReport report;
  std::string error;
  const bool imported =
      dwg ? DwgImport::importFile(document_, path, DwgImportOptions{}, &report, &error)
          : importDxfIntoDocument(document_, path, report, &error);
  if (imported) {
    drawingReplaced();
    out_ << "Imported " << path << " (" << report.backend << ")\n";
  } else {
    printError(error);
  }
  // A failed import's warnings can say why it found nothing: a file cut short, for one. The
  // warning that became the error is said once, as the error.
  for (const std::string& warning : report.warnings) {
    if (!imported && warning == error) continue;
    out_ << "Warning: " << warning << "\n";
  }
}

void CliSession::exportSvg(const std::string& path) {
  std::string error;
  if (!exportSvgFile(document_, path, kSvgExportVisibleOnly | kSvgExportPlottableOnly, &error))
    return printError(error);
  out_ << "SVG exported.\n";
}

void CliSession::exportDwgFile(std::string path) {
  if (std::filesystem::path(path).extension().empty()) path += ".dwg";
  std::string error;
  if (!exportDwg(document_, path, &error)) return printError(error);
  out_ << "DWG exported: " << path << "\n";
}

void CliSession::save(const std::string& path) {
  // A DXF or DWG name gets that format, never native bytes under a foreign extension.
  std::string error;
  const bool saved = isCadExchangeName(path) ? document_.saveAsCadFile(path, &error)
                                             : document_.saveKvbinFile(path, &error);
  if (!saved) return printError(error);
  out_ << "Saved.\n";
}

void CliSession::load(const std::string& path) {
  std::string error;
  if (!openKvbinFile(document_, path, &error)) return printError(error);
  drawingReplaced();
  out_ << "Loaded " << measureVisibleContent(document_).count << " model-space entities.\n";
}

void CliSession::drawingReplaced() {
  if (!runtime_.activeCommandName().empty()) runtime_.cancel();
}

void CliSession::printReply(const CommandReply& reply) {
  if (reply.kind != kReplyNothing && reply.kind != kReplyListOverlay) {
    out_ << kFrontendRequired << "\n";
    return;
  }
  if (!reply.ok) out_ << "Error: ";
  out_ << reply.message << "\n";
  if (reply.kind == kReplyListOverlay && !reply.payload.empty()) out_ << reply.payload << "\n";
}

void CliSession::printError(const std::string& reason) {
  out_ << "Error: " << reason << "\n";
}

namespace {

// One line without its line feed; false at the end of input. Bytes past the limit (and a CR)
// are dropped as they arrive, so an endless line never fills memory.
bool readLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* input = in.rdbuf();
  bool any = false;
  for (int c = input->sbumpc(); c != std::char_traits<char>::eof(); c = input->sbumpc()) {
    any = true;
    if (c == '\n') return true;
    if (line.size() <= kMaxCliLineBytes + 1) line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

int runCliSession(std::istream& in, std::ostream& out) {
  CliSession session(out);
  session.printBanner();
  std::string line;
  while (true) {
    session.printPrompt();
    if (!out) return 1;
    if (!readLine(in, line)) break;
    if (!session.handleLine(line)) break;
  }
  out.flush();
  return out ? 0 : 1;
}

}  // namespace kv
