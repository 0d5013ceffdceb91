// Interface text: a font at a size and weight with a language and an alignment, as the window
// chrome uses it for labels, drawn with Pango into a rectangle of a canvas.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/canvas.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace kv::platform {

class PrivateFontCollection;

enum class TextAlignment : unsigned char { Leading, Trailing, Center, Justified };

class UiTextFormat {
 public:
  // A family of the private collection, or of the system's fonts when fonts is null. Null when
  // the family is not there, so the caller can try the next one.
  static std::unique_ptr<UiTextFormat> create(const PrivateFontCollection* fonts,
                                              const std::string& family, double size, int weight,
                                              std::string_view language);
  ~UiTextFormat();
  UiTextFormat(const UiTextFormat&) = delete;
  UiTextFormat& operator=(const UiTextFormat&) = delete;

  // Shared by every user of the format: the last setting stays.
  void setAlignment(TextAlignment alignment) { alignment_ = alignment; }
  TextAlignment alignment() const { return alignment_; }
  const std::string& family() const { return family_; }
  double size() const { return size_; }

  // Draws valid UTF-8 text into the rectangle, wrapped at its width, centred vertically and
  // clipped to it. With a letter spacing of 0.001 or more every character is followed by that
  // much extra space, and the text is laid out anew; below it one layout of the format is
  // reused. Invalid UTF-8 draws nothing.
  void draw(Canvas& canvas, std::string_view text, const CanvasRect& rect, CanvasColor color,
            double letterSpacing);
  // Layouts made since the format was created.
  std::uint64_t layoutsMade() const { return layoutsMade_; }

 private:
  UiTextFormat(PangoContext* context, PangoFontDescription* font, std::string family, double size);
  PangoLayout* makeLayout();

  PangoContext* context_;
  PangoFontDescription* font_;
  PangoLayout* plainLayout_ = nullptr;  // the reused layout of text without spacing
  std::string family_;
  double size_;
  TextAlignment alignment_ = TextAlignment::Leading;
  std::uint64_t layoutsMade_ = 0;
};

}  // namespace kv::platform
