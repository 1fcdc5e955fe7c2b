// Access to the Qt widgets behind the window classes, for tests that drive
// the real widgets. Window code never includes this.
#pragma once

class QWidget;

namespace vcl {
class TControl;
}

namespace vcl::qt {

// The widget that shows control; nullptr while it has no native control.
QWidget* WidgetOf(const TControl* control);

}  // namespace vcl::qt
