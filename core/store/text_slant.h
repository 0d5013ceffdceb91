// How a text's letters are drawn against its font's: narrower or wider, and leaning.
#pragma once

namespace kv {

struct TextSlant {
  double widthFactor = 1.0;   // the letters' width against the font's
  double obliqueAngle = 0.0;  // radians from upright, positive leaning forward

  friend bool operator==(const TextSlant&, const TextSlant&) = default;
};

}  // namespace kv
