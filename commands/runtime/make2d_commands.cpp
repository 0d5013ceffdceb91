// MAKE2D typed with its arguments (a view word, or FROM3DM with a file and a view word) and
// MAKE2D alone, which projects the selection in isometric view at its start.
#include <charconv>

#include "commands/runtime/command_line_text.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/edit_contexts.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "exchange/make2d/make2d_selection.h"
#include "exchange/threedm/threedm_import.h"

namespace kv {
namespace {

// The largest 64-bit value has 20 digits, so the buffer always suffices and the error code needs
// no test.
std::string make2dCount(std::uint64_t value) {
  char buffer[24];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// Shared by the typed forms and the selection form, so they differ only in view and source. Hidden
// edges are requested because the replies report them beside the visible ones.
Make2DOptions make2dCommandOptions(std::uint32_t view) {
  Make2DOptions options;
  options.view = view;
  options.includeHidden = true;
  options.spacing = 0.0;
  return options;
}

}  // namespace

// An empty result means the line is not MAKE2D with an argument; MAKE2D alone takes that way out
// too. Once the line is recognised, every outcome is a reply. Both branches check the token count,
// then the view word, then open edit contexts, and project last, so a mistyped line is turned down
// before any drawing work starts.
std::optional<CommandReply> CommandRuntime::runMake2DInPlace(const std::vector<std::string>& tokens,
                                                             std::string_view line) {
  if (tokens.size() < 2 || resolveCommandAlias(tokens.front()) != "MAKE2D") return std::nullopt;
  Make2DReport report;
  std::string error;
  CommandReply reply;
  reply.changed = true;
  // The keyword matches in any case because a copy is upper-cased; the file name in the next token
  // is passed on as typed.
  if (asciiUpperCopy(tokens[1]) == "FROM3DM") {
    if (tokens.size() != 3 && tokens.size() != 4) {
      return CommandReply::failure(
          "MAKE2D FROM3DM \"file.3dm\" [ISO|TOP|FRONT|RIGHT|LEFT|BACK|BOTTOM]");
    }
    // A missing fourth token selects view 0, so an empty view below can only mean that a word was
    // given and not recognised.
    const std::optional<std::uint32_t> view =
        tokens.size() == 4 ? make2dViewFromWord(tokens[3]) : std::optional<std::uint32_t>(0);
    if (!view) return CommandReply::failure("MAKE2D FROM3DM: unsupported view.");
    if (editContextOpen(*document)) {
      return CommandReply::failure("MAKE2D: exit BLOCKEDIT/XREFEDIT first.");
    }
    // Every field at its default: 0.25, 64 curve samples, archive 0, both colour flags on.
    if (!ThreeDmIO::projectMake2D(*document, std::filesystem::u8path(tokens[2]),
                                  make2dCommandOptions(*view), ThreeDmOptions{}, &report, &error)) {
      return CommandReply::failure(std::move(error));
    }
    reply.message = "MAKE2D FROM3DM: " + make2dCount(report.visibleEdges) + " visible / " +
                    make2dCount(report.hiddenEdges) + " hidden native LINE objects";
  } else {
    if (tokens.size() != 2) {
      return CommandReply::failure("MAKE2D [ISO|TOP|FRONT|RIGHT|LEFT|BACK|BOTTOM]");
    }
    const std::optional<std::uint32_t> view = make2dViewFromWord(tokens[1]);
    if (!view) {
      return CommandReply::failure(
          "MAKE2D: unsupported view. Use ISO/TOP/FRONT/RIGHT/LEFT/BACK/BOTTOM.");
    }
    if (editContextOpen(*document)) {
      return CommandReply::failure("MAKE2D: exit BLOCKEDIT/XREFEDIT first.");
    }
    // Here the source is the document's current selection, where the FROM3DM branch takes its
    // source from the file.
    if (!make2dFromSelection(*document, document->selectedEntities, make2dCommandOptions(*view),
                             &report, &error)) {
      return CommandReply::failure(std::move(error));
    }
    reply.message = "MAKE2D " + asciiUpperCopy(tokens[1]) + ": " +
                    make2dCount(report.visibleEdges) + " visible / " +
                    make2dCount(report.hiddenEdges) + " hidden native edges";
  }
  // Reached only after a successful projection. Each failure returns earlier and leaves the last
  // command's name and line as they were.
  lastName = "MAKE2D";
  lastLine = std::string(line);
  return reply;
}

// Runs as a started command, so it has to close that command itself: cancel on failure,
// finishCommand on success. The typed form above does neither and records its name and line
// directly.
CommandReply CommandRuntime::runMake2DSelection() {
  Make2DReport report;
  std::string error;
  if (!make2dFromSelection(*document, document->selectedEntities,
                           make2dCommandOptions(static_cast<std::uint32_t>(Make2DView::Iso)),
                           &report, &error)) {
    // The error text is a local string, so it is still there to be returned after the command has
    // been cancelled.
    cancel();
    return CommandReply::failure(std::move(error));
  }
  return finishCommand("MAKE2D created " + make2dCount(report.visibleEdges) + " visible and " +
                           make2dCount(report.hiddenEdges) + " hidden native 2D edges from " +
                           make2dCount(report.sourceObjects) + " extruded closed contour(s).",
                       true);
}

}  // namespace kv
