// The owner window of a probe that shows one modal window on a real display: it paints itself
// grey, runs the probe's body once the message loop is up and then ends the loop with 0; closing
// it first ends the loop with 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/gtk/gtk_window_host.h"
#include "platform/ui/window_message.h"

namespace kv::test {

class ModalOwnerWindow final : public platform::ui::WindowProcedure {
 public:
  ModalOwnerWindow(platform::ui::GtkWindowHost& host, std::function<void()> body)
      : host_(host), body_(std::move(body)) {}

  std::optional<std::int64_t> handleMessage(const platform::ui::WindowMessage& message) override {
    if (message.id == platform::ui::kWmPaint && message.paint) {
      message.paint->clear(kBackground);
      return 0;
    }
    if (message.id == kRunBody) {
      body_();
      host_.quit(0);
      return 0;
    }
    if (message.id == platform::ui::kWmClose) {
      host_.quit(1);
      return 0;
    }
    return std::nullopt;
  }
  std::optional<std::int64_t> handleCommandLineMessage(
      const platform::ui::WindowMessage&) override {
    return std::nullopt;
  }

  // Shows the owner with the title and size, runs the body and returns the loop's result; 4
  // without a display.
  int run(const std::string& title, int width, int height) {
    if (!host_.create(*this, title, width, height)) {
      std::fprintf(stderr, "no display\n");
      return 4;
    }
    host_.show();
    host_.post(kRunBody);
    return host_.runMessageLoop();
  }

 private:
  static constexpr std::uint32_t kRunBody = platform::ui::kWmApp + 1;
  static constexpr std::uint32_t kBackground = 0xDDDDDD;

  platform::ui::GtkWindowHost& host_;
  std::function<void()> body_;
};

}  // namespace kv::test
