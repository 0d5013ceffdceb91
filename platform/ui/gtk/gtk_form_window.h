// The GTK back end of a modal form window (platform/ui/form_window.h).
#pragma once

#include "platform/ui/form_window.h"

typedef struct _GtkWindow GtkWindow;

namespace kv::platform::ui {

// Shows the form over owner until it closes, in a nested main loop; false when it could not be
// made.
bool runGtkFormWindow(GtkWindow* owner, unsigned dpi, const FormWindowSpec& spec,
                      FormHandler& handler);

}  // namespace kv::platform::ui
