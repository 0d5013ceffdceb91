// Where the PDF fonts are looked for: an environment variable, then the assets folder beside
// the executable, then the same relative path under the current folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

struct PdfEmbeddedFont;

// The bundled fonts, relative to the executable's folder or the current folder.
inline constexpr char kPdfUnicodeFontPath[] = "assets/fonts/win-linux/NanumGothic.ttf";
inline constexpr char kPdfSymbolFontPath[] = "assets/fonts/win-linux/osifont-lgpl3fe.ttf";

// The candidates for the Unicode text font, in the order they are tried.
std::vector<std::filesystem::path> unicodeFallbackFontCandidates();

// Loads the symbol font into the slot: KALVENOR_PDF_SYMBOL_TTF, else the bundled osifont.
// (The Unicode slot loads through PdfEmbeddedFont::loadUnicodeFallback.)
bool loadPdfSymbolFont(PdfEmbeddedFont& font, std::string* error = nullptr);

}  // namespace kv
