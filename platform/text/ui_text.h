// Interface text: a font at a size and weight with a language and an alignment, as the window
// chrome uses it for labels, drawn with Pango into a rectangle of a canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gfx/canvas.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _cairo cairo_t;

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
  // much extra space. A label drawn again with the same text, size, alignment and spacing under
  // a transform of the same scale and slant, as most labels are frame after frame, draws from
  // the layout kept for it. Invalid UTF-8 draws nothing.
  void draw(Canvas& canvas, std::string_view text, const CanvasRect& rect, CanvasColor color,
            double letterSpacing);
  // Layouts made since the format was created.
  std::uint64_t layoutsMade() const { return layoutsMade_; }

  // Per transform, the kept layouts are dropped in halves: when this many have been drawn since
  // the last drop, those not drawn since the one before go.
  static constexpr std::size_t kKeptLayouts = 512;
  // Layouts are kept for this many transforms at most; the one drawn under longest ago gives way.
  static constexpr std::size_t kKeptTransforms = 4;

 private:
  // What a layout is made of; the position and colour of a label are not.
  struct LayoutKey {
    std::string text;
    int width = 0;  // Pango units
    int height = 0;
    int letterSpacing = 0;
    TextAlignment alignment = TextAlignment::Leading;

    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
  };
  struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& key) const;
  };
  struct Unref {
    void operator()(void* object) const;
  };
  using KeptLayout = std::unique_ptr<PangoLayout, Unref>;
  using KeptLayouts = std::unordered_map<LayoutKey, KeptLayout, LayoutKeyHash>;
  // The scale and slant of a transform, and the kind of surface, which brings its font options.
  using Shaping = std::array<double, 5>;
  // A context that followed one transform, with the layouts made on it: those drawn since the
  // last drop and those of the half before it. Its layouts go before it does.
  struct ShapingContext {
    Shaping shaping{};
    std::unique_ptr<PangoContext, Unref> context;
    KeptLayouts recent;
    KeptLayouts older;
    std::uint64_t lastUse = 0;
  };

  UiTextFormat(PangoContext* context, PangoFontDescription* font, std::string family, double size);
  // The context for the canvas's transform and surface, made from the format's own when none
  // followed them yet: a context that followed another transform would lay all its layouts out
  // again, and a moved label keeps its shapes.
  ShapingContext& shapingFor(cairo_t* cr);
  KeptLayout makeLayout(PangoContext* context, const LayoutKey& key);
  // The layout kept for the key, made when there is none.
  PangoLayout* layoutFor(ShapingContext& shaping, LayoutKey key);

  PangoContext* context_;  // the language and font options every shaping context copies
  PangoFontDescription* font_;
  std::string family_;
  double size_;
  TextAlignment alignment_ = TextAlignment::Leading;
  std::uint64_t layoutsMade_ = 0;
  std::uint64_t draws_ = 0;
  std::vector<ShapingContext> shapings_;
};

}  // namespace kv::platform
