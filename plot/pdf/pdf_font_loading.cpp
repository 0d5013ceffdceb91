/*
 * Finds a font file on disk and loads it into a PdfEmbeddedFont. Both public loaders pass their
 * own environment variable, bundled path and messages through the same two helpers, so the search
 * order and the error text are built alike. The environment and the current folder are read again
 * on each call.
 */
#include "plot/pdf/pdf_font_loading.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/paths/executable_path.h"
#include "plot/pdf/pdf_embedded_font.h"
#include "plot/pdf/sfnt_font_parser.h"

namespace kv {
namespace {

std::vector<std::filesystem::path> fontCandidates(const char* variable, const char* relative) {
  std::vector<std::filesystem::path> candidates;
  const char* configured = std::getenv(variable);
  if (configured && *configured) candidates.emplace_back(configured);
  std::filesystem::path executable;
  if (platform::executablePath(&executable))
    candidates.push_back(executable.parent_path() / relative);
  std::error_code error;
  // With the error_code overload a current folder that cannot be determined drops this candidate
  // instead of throwing.
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (!error) candidates.push_back(current / relative);
  return candidates;
}

// Tries each candidate that is a regular file; the pending message is the last parse failure,
// or the initial one when no candidate was a file.
bool loadFirstFont(PdfEmbeddedFont& font, const std::vector<std::filesystem::path>& candidates,
                   std::string pending, const char* hint, std::string* error) {
  // A path that is missing or not a regular file is skipped without a message, so a mistyped
  // environment variable falls through to the bundled font.
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(candidate, ignored)) continue;
    if (parseSfntFont(font, candidate, &pending)) return true;
  }
  // The hint begins with a semicolon because it continues whichever message is pending.
  if (error) *error = pending + hint;
  return false;
}

}  // namespace

std::vector<std::filesystem::path> unicodeFallbackFontCandidates() {
  return fontCandidates("KALVENOR_PDF_FALLBACK_OTF", kPdfUnicodeFontPath);
}

bool PdfEmbeddedFont::loadUnicodeFallback(std::string* error) {
  return loadFirstFont(
      *this, unicodeFallbackFontCandidates(), "No Unicode TTF font found",
      "; configure KALVENOR_PDF_FALLBACK_OTF with the bundled NanumGothic .ttf font", error);
}

bool loadPdfSymbolFont(PdfEmbeddedFont& font, std::string* error) {
  return loadFirstFont(font, fontCandidates("KALVENOR_PDF_SYMBOL_TTF", kPdfSymbolFontPath),
                       "OSIFont is missing", "; configure KALVENOR_PDF_SYMBOL_TTF", error);
}

}  // namespace kv
