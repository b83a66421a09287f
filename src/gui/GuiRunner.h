// The program with its window: Qt's loop drives the owner's event loop, the main window shows
// and controls the owner. Called by main when a display is there and --headless is not given.
#pragma once

#include "config/CommandLine.h"

namespace gui {

// A display to open a window on: DISPLAY or WAYLAND_DISPLAY, or a Qt platform chosen
// explicitly with QT_QPA_PLATFORM.
bool displayAvailable();

// Returns the process exit status: 0 after the window was closed, 1 when start-up failed
// (the reason was shown in a box).
int runWindow(const config::CommandLine& commandLine, const char* programPath);

}  // namespace gui
