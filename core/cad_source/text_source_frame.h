// Text attributes of an imported text, read from the spatial-metadata source of the entity.
#pragma once

#include <cstdint>

namespace kv {

struct CadEntitySource;

struct TextSourceFrame {
  std::uint8_t hasHeight = 0;
  double height = 0.0;
  double styleHeight = 0.0;
  double styleWidth = 1.0;
  double widthFactor = 1.0;
  double effectiveWidth = 1.0;
  double oblique = 0.0;
  double lineSpacing = 1.0;
  double rotation = 0.0;  // radians
  // The point of an MTEXT's block its insertion point stands for, as the source drawing gives it
  // (1 is the top-left corner, which the import moves every other one to).
  std::int32_t attachment = 1;

  friend bool operator==(const TextSourceFrame&, const TextSourceFrame&) = default;
};

// The frame filled from the "Text.*" fields; defaults for a null source or one of another kind
// than spatial metadata. A malformed payload throws the decoder's std::runtime_error.
TextSourceFrame decodeTextSourceFrame(const CadEntitySource* source);

// The distance between a text's baselines in text heights as its source frame gives it: where the
// frame carries a height, its spacing factor, 5/3 of the height at a factor of 1; else 1.2.
double sourceLineSpacing(const TextSourceFrame& frame);
// The same for a native text: only an MTEXT follows its frame, a TEXT keeps 1.2.
double textLineSpacing(bool isMText, const TextSourceFrame& frame);

}  // namespace kv
