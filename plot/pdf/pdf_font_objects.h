// The six PDF objects of one embedded Type0 font: font, CID font, descriptor, font program,
// CIDToGIDMap and ToUnicode CMap.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv {

class NativePdfWriter;
struct PdfFontResource;

// Writes objects first..first+5 for the font under the base font name.
void writePdfFontObjects(NativePdfWriter& writer, std::uint32_t first, const PdfFontResource& font,
                         std::string_view baseFontName);

}  // namespace kv
