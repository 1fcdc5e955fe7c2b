// Access to the native windows behind the window classes, for tests and
// drivers that work the real controls. Window code never includes this.
#pragma once

#include "vcl/controls.h"

#include <windows.h>

namespace vcl::win32 {

// The window that shows control; nullptr while it has no native control.
HWND HandleOf(const TControl* control);

}  // namespace vcl::win32
