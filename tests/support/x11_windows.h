// Finding a program's top-level window on the test's X display by its title. Include after
// GoogleTest: Xlib defines macros (None, Bool) that its templates use as names.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace kv::test {

// The mapped top-level window of that title, 0 while there is none.
inline Window viewableTopLevelNamed(Display* display, const std::string& title) {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && XFetchName(display, children[i], &name) && name &&
        title == name)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace kv::test
