// The latency of a window's answer to input under X: XTEST events at a point of the window, and
// for each the milliseconds from the event until the window's pixels next change (XDamage),
// which is when the frame that answers it is on the screen. The window is let come to rest
// before the first event and after each one.
//   x11_input_latency <window-id> <x> <y> <wheel|pan> <count>
// Wheel notches alternate in and out; a pan holds the middle button down and moves the pointer
// 40 pixels to and fro. Prints one latency in milliseconds per line; exits 1 when the window
// did not answer an event within 10 seconds.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kAnswerTimeout = std::chrono::seconds(10);
// No change of the pixels for this long: the window is at rest.
constexpr auto kRestInterval = std::chrono::milliseconds(150);
constexpr int kPanStepPixels = 40;
constexpr int kMaxEvents = 10000;
constexpr unsigned kMiddleButton = 2;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

struct Watch {
  Display* display = nullptr;
  int damageEvent = 0;
  Damage damage = 0;
};

// Waits for the next change of the window's pixels; false at the deadline.
bool nextChange(const Watch& watch, Clock::time_point deadline) {
  for (;;) {
    while (XPending(watch.display) > 0) {
      XEvent event;
      XNextEvent(watch.display, &event);
      if (event.type == watch.damageEvent + XDamageNotify) {
        XDamageSubtract(watch.display, watch.damage, None, None);
        return true;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{ConnectionNumber(watch.display), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(left) + 1);
  }
}

void comeToRest(const Watch& watch) {
  while (nextChange(watch, Clock::now() + kRestInterval)) {
  }
}

// Sends the event, then waits for the window's answer; the milliseconds, or a negative number
// when none came.
template <typename Send>
double answerTime(const Watch& watch, Send&& send) {
  const Clock::time_point start = Clock::now();
  send();
  XFlush(watch.display);
  if (!nextChange(watch, start + kAnswerTimeout)) return -1.0;
  const double milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  comeToRest(watch);
  return milliseconds;
}

bool parse(std::string_view text, long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  long window = 0, x = 0, y = 0, count = 0;
  const std::string_view kind = argc == 6 ? argv[4] : "";
  if (argc != 6 || !parse(argv[1], window) || !parse(argv[2], x) || !parse(argv[3], y) ||
      !parse(argv[5], count) || count < 1 || count > kMaxEvents ||
      (kind != "wheel" && kind != "pan")) {
    std::fprintf(stderr, "usage: x11_input_latency <window-id> <x> <y> <wheel|pan> <count>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_input_latency: no display\n");
    return 2;
  }
  int testEvent = 0, testError = 0, major = 0, minor = 0, damageError = 0;
  Watch watch{display};
  if (!XTestQueryExtension(display, &testEvent, &testError, &major, &minor) ||
      !XDamageQueryExtension(display, &watch.damageEvent, &damageError)) {
    std::fprintf(stderr, "x11_input_latency: the server lacks XTEST or DAMAGE\n");
    XCloseDisplay(display);
    return 2;
  }
  const auto target = static_cast<Window>(window);
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), static_cast<int>(x),
                        static_cast<int>(y), &rootX, &rootY, &child);
  watch.damage = XDamageCreate(display, target, XDamageReportNonEmpty);

  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XFlush(display);
  comeToRest(watch);
  const bool pan = kind == "pan";
  if (pan) {
    XTestFakeButtonEvent(display, kMiddleButton, True, CurrentTime);
    XFlush(display);
    comeToRest(watch);
  }
  int status = 0;
  for (long i = 0; i < count; ++i) {
    const double milliseconds = answerTime(watch, [&] {
      if (pan) {
        const int offset = i % 2 == 0 ? kPanStepPixels : 0;
        XTestFakeMotionEvent(display, -1, rootX + offset, rootY, CurrentTime);
        return;
      }
      const unsigned button = i % 2 == 0 ? kWheelUp : kWheelDown;
      XTestFakeButtonEvent(display, button, True, CurrentTime);
      XTestFakeButtonEvent(display, button, False, CurrentTime);
    });
    if (milliseconds < 0.0) {
      std::fprintf(stderr, "x11_input_latency: event %ld was not answered\n", i + 1);
      status = 1;
      break;
    }
    std::printf("%.2f\n", milliseconds);
  }
  if (pan) XTestFakeButtonEvent(display, kMiddleButton, False, CurrentTime);
  XDamageDestroy(display, watch.damage);
  XCloseDisplay(display);
  return status;
}
