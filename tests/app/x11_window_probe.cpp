// Test helper for the window test under Xvfb: waits for a mapped top-level window by name, waits
// until pixels of a window show given colours, and closes a window the way a window manager does
// (WM_DELETE_WINDOW), which killing it is not.
//   x11_window_probe wait <name> <timeout-ms>   prints "<id> <x> <y> <width> <height> <count>"
//                                               (a name ending in "*" matches as a prefix)
//   x11_window_probe pixels <id> <timeout-ms> <x>,<y>=<RRGGBB>...   (window coordinates;
//                                               "<x>,<y>!=<RRGGBB>" waits for another colour)
//   x11_window_probe close <id>
//   x11_window_probe stall <id> <name> <timeout-ms>   pings the window's thread every 10 ms
//                                               (_NET_WM_PING) until the window is named <name>
//                                               and a ping sent after that is answered; prints
//                                               the longest wait for an answer in ms
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Windows come and go while the tree is read (splash screens, dialogs); a request about one that
// is gone fails with BadWindow, which must not end the probe.
int ignoreGoneWindows(Display*, XErrorEvent*) {
  return 0;
}

std::string windowName(Display* display, Window window) {
  XTextProperty property;
  if (!XGetWMName(display, window, &property) || !property.value) return {};
  std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
  XFree(property.value);
  return name;
}

bool nameMatches(const std::string& actual, const std::string& wanted) {
  if (!wanted.empty() && wanted.back() == '*')
    return actual.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
  return actual == wanted;
}

std::vector<Window> viewableWindowsNamed(Display* display, const std::string& name) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && nameMatches(windowName(display, children[i]), name))
      found.push_back(children[i]);
  }
  if (children) XFree(children);
  return found;
}

// A new title is no change below the root: ask every top-level window for its property
// changes too, so that a renamed window wakes the wait.
void watchTitles(Display* display) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i)
    XSelectInput(display, children[i], PropertyChangeMask);
  if (children) XFree(children);
}

int waitForWindow(Display* display, const std::string& name, int timeoutMs) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    watchTitles(display);
    const std::vector<Window> windows = viewableWindowsNamed(display, name);
    if (!windows.empty()) {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, windows[0], &attributes);
      std::printf("%lu %d %d %d %d %zu\n", windows[0], attributes.x, attributes.y, attributes.width,
                  attributes.height, windows.size());
      return 0;
    }
    // Block until the server reports a map, configure or other change below the root.
    while (XPending(display) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        std::fprintf(stderr, "no mapped window named \"%s\"\n", name.c_str());
        return 1;
      }
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, static_cast<int>(left));
    }
    XEvent event;
    XNextEvent(display, &event);
  }
}

struct PixelWanted {
  int x = 0;
  int y = 0;
  unsigned long rgb = 0;
  bool differs = false;  // any colour but rgb
};

bool parsePixel(const char* text, PixelWanted& pixel) {
  char rest = 0;
  if (std::sscanf(text, "%d,%d=%6lx%c", &pixel.x, &pixel.y, &pixel.rgb, &rest) == 3) return true;
  pixel.differs = true;
  return std::sscanf(text, "%d,%d!=%6lx%c", &pixel.x, &pixel.y, &pixel.rgb, &rest) == 3;
}

unsigned long pixelAt(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display);
  if (!XTranslateCoordinates(display, window, root, x, y, &rootX, &rootY, &child)) return ~0ul;
  XImage* image = XGetImage(display, root, rootX, rootY, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return value;
}

// Looks again and again (a frame is no event the probe could wait for) until every pixel shows
// its colour.
int waitForPixels(Display* display, Window window, int timeoutMs,
                  const std::vector<PixelWanted>& pixels) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    bool all = true;
    for (const PixelWanted& pixel : pixels)
      all = all && (pixelAt(display, window, pixel.x, pixel.y) == pixel.rgb) != pixel.differs;
    if (all) return 0;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "the pixels did not show in time\n");
      return 1;
    }
    poll(nullptr, 0, 1);
  }
}

int closeWindow(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

long elapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}

// The toolkit answers _NET_WM_PING on the window's own thread, by sending the message back to the
// root window, so the time to an answer is how long that thread was busy.
int measureStall(Display* display, Window window, const std::string& name, int timeoutMs) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::chrono::steady_clock::time_point> sent;
  std::vector<bool> answered;
  long longest = 0;
  long firstAfterName = -1;  // the first ping sent once the window had its name
  auto nextPing = start;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (elapsedMs(start) > timeoutMs) {
      std::fprintf(stderr, "the window was not named \"%s\" and answering in time\n", name.c_str());
      return 1;
    }
    if (now >= nextPing) {
      if (firstAfterName < 0 && nameMatches(windowName(display, window), name))
        firstAfterName = static_cast<long>(sent.size());
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      event.xclient.data.l[1] = static_cast<long>(sent.size()) + 1;  // the ping's number
      event.xclient.data.l[2] = static_cast<long>(window);
      XSendEvent(display, window, False, NoEventMask, &event);
      XFlush(display);
      sent.push_back(now);
      answered.push_back(false);
      nextPing = now + std::chrono::milliseconds(10);
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    if (XPending(display) == 0) poll(&connection, 1, 2);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != protocols ||
          static_cast<Atom>(event.xclient.data.l[0]) != ping)
        continue;
      const long number = event.xclient.data.l[1] - 1;
      if (number < 0 || number >= static_cast<long>(sent.size()) || answered[number]) continue;
      answered[number] = true;
      longest = std::max(longest, elapsedMs(sent[number]));
      if (firstAfterName >= 0 && number >= firstAfterName) {
        // Pings still unanswered waited at least this long.
        for (std::size_t i = 0; i < sent.size(); ++i)
          if (!answered[i]) longest = std::max(longest, elapsedMs(sent[i]));
        std::printf("%ld\n", longest);
        return 0;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignoreGoneWindows);
  int result = 2;
  if (argc == 4 && std::strcmp(argv[1], "wait") == 0)
    result = waitForWindow(display, argv[2], std::atoi(argv[3]));
  else if (argc >= 5 && std::strcmp(argv[1], "pixels") == 0) {
    std::vector<PixelWanted> pixels(static_cast<std::size_t>(argc - 4));
    bool valid = true;
    for (int i = 4; i < argc; ++i)
      valid = valid && parsePixel(argv[i], pixels[static_cast<std::size_t>(i - 4)]);
    if (valid)
      result = waitForPixels(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)),
                             std::atoi(argv[3]), pixels);
  } else if (argc == 5 && std::strcmp(argv[1], "stall") == 0) {
    result = measureStall(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)), argv[3],
                          std::atoi(argv[4]));
  } else if (argc == 3 && std::strcmp(argv[1], "close") == 0)
    result = closeWindow(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
  XCloseDisplay(display);
  return result;
}
