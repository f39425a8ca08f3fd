#pragma once
// The Qt GUI service behind a header without Qt types, so the command-line
// host can choose it without being compiled against Qt.

#include <memory>
#include <string>

#include "host/gui.h"

namespace hostkit {

// True when a window can be shown: a platform is named in QT_QPA_PLATFORM, or
// an X11 or Wayland display is set. Otherwise false with the reason; Qt would
// abort the process when it finds no platform.
bool qtGuiUsable(std::string& why);

// A Qt Widgets GUI service reading its forms from formFolder and delivering
// the form's events to receiver (may be null).
std::unique_ptr<X2GUIInterface> makeQtGui(const std::string& formFolder,
                                          X2GUIEventInterface* receiver);

}  // namespace hostkit
