// The modeless progress window PROGRESS: a caption, a bar that grows with the work done, and
// an Abort button that sets the module's abort flag.
#pragma once

#include <windows.h>

namespace zelvar::panels {

// Opens the window owned by `parent` (centred on it, or on the desktop) and paints it at once.
// The caption is the caller's text and must outlive the window. Null when the dialog cannot be
// created.
HWND openProgressWindow(HWND parent, const char *caption);

// One step of the computation: the window takes the input and paint waiting for it (an Abort
// click among them), and only those, then draws the bar for done of total.
void stepProgress(HWND window, int done, int total);

// Width and height of the layout the bar is placed in.
constexpr SIZE progressLayout{326, 76};
// The bar's rectangle for done of total at a window of the given size.
RECT progressBar(SIZE window, int done, int total);

}  // namespace zelvar::panels
