// A program folder holding a chosen set of the shipped font files, for the font runtime.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "tests/support/temp_dir.h"
#include "text/display_text.h"
#include "text/fonts/font_runtime.h"
#include "text/fonts/text_format_cache.h"

namespace kv::test {

inline const std::filesystem::path kNanumGothicFile = KV_TEST_FONT_DIR "/NanumGothic.ttf";
inline const std::filesystem::path kOsifontFile = KV_TEST_FONT_DIR "/osifont-lgpl3fe.ttf";

class ProgramFonts {
 public:
  // Each pair copies a font file into assets/fonts/win-linux under the given name.
  explicit ProgramFonts(
      std::initializer_list<std::pair<std::filesystem::path, std::string>> files) {
    const std::filesystem::path folder = dir_.path() / "assets" / "fonts" / "win-linux";
    std::filesystem::create_directories(folder);
    for (const auto& [source, name] : files)
      std::filesystem::copy_file(source, folder / name);
  }

  const std::filesystem::path& programFolder() const { return dir_.path(); }

 private:
  TempDir dir_;
};

inline ProgramFonts shippedFonts() {
  return ProgramFonts{{kNanumGothicFile, "NanumGothic.ttf"}, {kOsifontFile, "osifont-lgpl3fe.ttf"}};
}

// A runtime and a layout cache over it, as the window's renderer holds them.
struct TextStack {
  explicit TextStack(const ProgramFonts& fonts) {
    initialized = runtime.initialize(fonts.programFolder());
    cache.reset(&runtime, &stats);
  }
  std::shared_ptr<const platform::TextLayout> layout(
      std::string_view text, bool mtext = false, float wrapWidth = 0.0f, float linePitch = 0.0f,
      platform::LineAlignment alignment = platform::LineAlignment::Left) {
    return cache.acquire(prepareDisplayText(text, mtext), mtext, wrapWidth, linePitch, alignment,
                         false);
  }

  ui::FontRuntime runtime;
  ui::TextRenderStats stats;
  ui::TextFormatCache cache;
  bool initialized = false;
};

}  // namespace kv::test
