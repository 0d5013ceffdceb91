// The MTEXT reading that records holding an MTEXT of their own share (a multileader's text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/decoded_dxf_entity.h"

namespace kv::dxf_internal {

// The content as the program keeps it: caret pairs decoded, paragraph codes as line breaks and
// the rest normalised.
std::string dxfMTextContent(std::string_view raw);

// Makes the text an MTEXT with the file's line spacing factor and moves its position from the
// attachment point (1 to 9) the file places it by to the top-left corner the program keeps it by.
// Text, height, rotation and width are set before.
void placeDxfMText(DxfTextGeometry& text, std::int32_t attachment, double spacingFactor);

}  // namespace kv::dxf_internal
